/*
 * Checks that ModelSection::fileSize shows byte counts in decimal megabytes or gigabytes.
 */
#include "UiFixture.h"

#include "ui/ModelSection.h"

namespace velnora::test {
namespace {

TEST(ModelSectionTest, SizesReadAsMegabytesOrGigabytes)
{
    // 999,949,999 rounds to 999.9 MB, but 999,950,000 rounds to 1000.0 MB and so is shown as "1
    // GB". Trailing zeros are dropped ("1.5 MB", "3.1 GB"), and gigabytes keep up to two decimals
    // (1.62).
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 MB"},
        {1'500'000, "1.5 MB"},
        {245'349'999, "245.3 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'620'000'000, "1.62 GB"},
        {3'100'000'000, "3.1 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ModelSection::fileSize(bytes), QLatin1String(text)) << bytes;
}

} // namespace
} // namespace velnora::test
