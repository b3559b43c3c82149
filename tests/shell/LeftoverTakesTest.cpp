/*
 * Checks that removeLeftoverTakes deletes only the user's own regular files named exactly
 * "Velnora-" plus an upper-case UUID plus ".flac", and returns how many it removed. The test
 * builds a folder of matches and near misses, then compares the entries left by name. A second
 * call finding nothing shows the count covers only what was there.
 */
#include "core/audio/LeftoverTakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velnora {
namespace {

TEST(LeftoverTakes, RemovesOnlyOurOwnTakesByTheirExactName)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const auto make = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("fLaC");
    };
    const QStringList takes{
        QStringLiteral("Velnora-0F8FAD5B-D9CB-469F-A165-70867728950E.flac"),
        QStringLiteral("Velnora-7C9E6679-7425-40DE-944B-E07FC1F90AE7.flac"),
    };
    // Each near miss differs from a take in one way: no UUID, an extra suffix, lower case with
    // another extension, a lower-case prefix, or braces around the UUID.
    const QStringList others{
        QStringLiteral("Velnora-notes.flac"),
        QStringLiteral("Velnora-0F8FAD5B-D9CB-469F-A165-70867728950E.flac.bak"),
        QStringLiteral("Velnora-0f8fad5b-d9cb-469f-a165-70867728950e.wav"),
        QStringLiteral("velnora-0F8FAD5B-D9CB-469F-A165-70867728950E.flac"),
        QStringLiteral("Velnora-{0F8FAD5B-D9CB-469F-A165-70867728950E}.flac"),
        QStringLiteral("take.flac"),
    };
    for (const QString& name : takes + others)
        make(dir.filePath(name));
    // A link named like a take, pointing at a file of the user's elsewhere, and a folder.
    make(elsewhere.filePath(QStringLiteral("keep.flac")));
    // A symlink and a folder named like takes must both stay. The link's target in the other
    // directory must survive too.
    const QString link = QStringLiteral("Velnora-11111111-2222-3333-4444-555555555555.flac");
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("keep.flac")), dir.filePath(link)));
    const QString folder = QStringLiteral("Velnora-AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.flac");
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

    QStringList kept{link, folder};
    // Another user's take: only root can make one here.
    if (::geteuid() == 0) {
        const QString theirs = QStringLiteral("Velnora-99999999-2222-3333-4444-555555555555.flac");
        make(dir.filePath(theirs));
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath(theirs)).constData(), 4321, 4321), 0);
        kept.append(theirs);
    }

    // Only the two entries in takes count.
    EXPECT_EQ(removeLeftoverTakes(dir.path()), 2);
    // Both lists are sorted before comparing, so the listing order does not matter. Each kind of
    // entry is listed, so anything removed wrongly shows as missing.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expected = others + kept;
    expected.sort();
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("keep.flac"))));
    EXPECT_EQ(removeLeftoverTakes(dir.path()), 0);
}

} // namespace
} // namespace velnora
