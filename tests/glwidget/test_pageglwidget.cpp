// The screen path: a QOpenGLWidget drawing a page with the render code the
// offscreen device uses, into the widget's own framebuffer object.
#include "GlTestMain.h"
#include "editor/PageGLWidget.h"
#include "model/Nodes.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QRgb PixelAtFraction(const QImage& img, double fx, double fy)
{
    return img.pixel(int(fx * (img.width() - 1)), int(fy * (img.height() - 1)));
}

} // namespace

TEST(PageGLWidget, DrawsThePageIntoItsOwnFramebuffer)
{
    if (glwidgettest::Skipped())
        GTEST_SKIP() << "no display";
    treeNode::CVelanzaTreeNode album(nullptr);
    album.SetPageSizeMm(200, 100);
    auto page = std::make_unique<treeNode::CPaginaTreeNode>(&album);
    auto bg = std::make_unique<treeNode::CSfondoTreeNode>(page.get());
    bg->red = 1.0f;
    bg->green = 0.0f;
    bg->blue = 0.0f;
    page->SetBackground(std::move(bg));
    page->SetShowOutline(false);
    page->SetShowFoldLines(false);
    album.AddChild(std::move(page));
    album.SetCurrentPageIndex(0);

    CPageGLWidget widget;
    widget.SetAlbum(&album);
    widget.SetBackgroundColor(0xFF0000FF);
    widget.resize(400, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QImage shot = widget.grabFramebuffer();
    ASSERT_TRUE(widget.DeviceError().empty()) << widget.DeviceError();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(widget.FramesDrawn(), 0);
    // QOpenGLWidget draws into its own FBO, not the window's.
    EXPECT_NE(widget.RenderContext().TargetFramebuffer(), 0u);
    // At zoom 0.9 the page fills the middle 90 %; around it the frame colour.
    EXPECT_EQ(PixelAtFraction(shot, 0.5, 0.5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(PixelAtFraction(shot, 0.1, 0.2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(PixelAtFraction(shot, 0.005, 0.01) & 0xFFFFFF, 0x0000FFu);

    // While busy nothing new is drawn.
    widget.SetBusy(true);
    const int frames = widget.FramesDrawn();
    widget.grabFramebuffer();
    EXPECT_EQ(widget.FramesDrawn(), frames);
    widget.SetBusy(false);
    widget.SetAlbum(nullptr);
}
