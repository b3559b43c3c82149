/*
 * Checks WindowShape's rounded regions, and how the capsule and the welcome card react to the
 * compositor starting and stopping. RoundedRegionTest checks roundedRegion alone on fixed boxes.
 * WindowShapeTest opens each window with the compositor stopped and expects a fixed-size opaque
 * window masked to its rounded item. Starting the compositor must clear the mask and make the
 * window transparent, and stopping it again must restore the mask.
 */
#include "UiFixture.h"

#include "ui/WindowShape.h"
#include "ui/indicator/IndicatorWindow.h"
#include "ui/onboarding/OnboardingController.h"

#include <functional>

namespace velnora::test {
namespace {

class WindowShapeTest : public UiFixture { };

TEST(RoundedRegionTest, CutsTheCornersAndKeepsEveryEdgeMiddle)
{
    const QRect box(10, 20, 100, 40);
    const QRegion region = WindowShape::roundedRegion(box, 12);
    EXPECT_EQ(region.boundingRect(), box);
    // In a 100 by 40 box at (10, 20) with radius 12, (12, 22) lies about 14.1 from the top-left
    // arc's centre at (22, 32), so it is cut off.
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(), QPoint(12, 22)})
        EXPECT_FALSE(region.contains(corner)) << corner.x() << ',' << corner.y();
    for (const QPoint inside : {box.center(), QPoint(box.center().x(), box.top()), QPoint(box.left(), box.center().y()),
                                QPoint(box.right(), box.center().y()), QPoint(box.center().x(), box.bottom()), QPoint(15, 25)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << ',' << inside.y();
    // The radius never exceeds half the short side: a capsule is round at both ends.
    const QRegion capsule = WindowShape::roundedRegion(QRect(0, 0, 100, 20), 50);
    // The radius of 50 is reduced to 10 on a box 20 high, and (1, 1) lies about 12.7 from the arc
    // centre (10, 10), so it is cut off.
    EXPECT_FALSE(capsule.contains(QPoint(1, 1)));
    EXPECT_TRUE(capsule.contains(QPoint(50, 0)));
    EXPECT_TRUE(capsule.contains(QPoint(0, 10)));
    // A radius of zero cuts nothing and gives the plain rectangle.
    EXPECT_TRUE(WindowShape::roundedRegion(box, 0) == QRegion(box));
}

// The capsule and the welcome card, with the compositor stopping and starting while they show.
TEST_F(WindowShapeTest, WithoutACompositorTheWindowIsOpaqueAndCutToItsShape)
{
    struct Case {
        const char* name;
        std::function<QQuickWindow*()> open;
        QString shape;
        // The item, and its property, that give the corners' radius.
        QString radiusOwner;
        const char* radiusProperty;
    };
    // Each case names the item that gives the window its shape, and the item and property that
    // give its corner radius.
    const Case cases[] = {
        {"capsule",
         [this] {
             startTake();
             settle(500);
             return ui().indicator().window();
         },
         QStringLiteral("capsule"), QStringLiteral("capsule"), "cornerRadius"},
        {"welcome card",
         [this] {
             ui().onboarding().present();
             settle();
             return ui().onboarding().window();
         },
         QStringLiteral("onboardingCard"), QStringLiteral("onboardingView"), "cardRadius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The compositor is stopped before the window opens, so the first layout is the one
        // without a compositor.
        compositor.set(false);
        QQuickWindow* window = c.open();
        ASSERT_TRUE(window);
        // Equal minimum, maximum and current sizes make the window fixed in size.
        EXPECT_EQ(window->minimumSize(), window->size()) << "a tiling window manager floats it";
        EXPECT_EQ(window->maximumSize(), window->size());
        QQuickItem* shape = item(window, c.shape);
        const qreal radius = item(window, c.radiusOwner)->property(c.radiusProperty).toReal();
        EXPECT_GT(radius, 20);
        // Where the item stands in the window now, as the window's size settles.
        const auto outline = [&] {
            // The item's rectangle in window coordinates, rounded outwards to whole pixels, is
            // what the mask is compared against.
            const QRect area = shape->parentItem()->mapRectToScene(QRectF(shape->position(), shape->size())).toAlignedRect();
            return WindowShape::roundedRegion(area, radius);
        };
        // Waits until the outline fits in the window, since the window can still be resizing when
        // it first shows.
        EXPECT_TRUE(eventually([&] { return QRect(QPoint(), window->size()).contains(outline().boundingRect()); }));
        // The shape must be narrower than the window, so the mask really cuts away part of it.
        EXPECT_LT(outline().boundingRect().width(), window->width());
        EXPECT_EQ(window->mask(), outline());
        // Without a compositor the window's background must be fully opaque.
        EXPECT_EQ(window->color().alpha(), 255);

        compositor.set(true);
        settle();
        // With a compositor, the mask is cleared and the background becomes fully transparent.
        EXPECT_TRUE(window->mask().isEmpty());
        EXPECT_EQ(window->color().alpha(), 0);
        compositor.set(false);
        settle();
        EXPECT_EQ(window->mask(), outline());
    }
}

} // namespace
} // namespace velnora::test
