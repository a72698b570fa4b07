#pragma once
// A page view on screen with a small project: a temporary project folder
// with solid-colour photographs, an album of one 200 x 100 mm page, the
// command engine and its document events. Mouse and key events go to the
// view's GL surface as Qt delivers them.
#include "GlTestMain.h"
#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/HeadlessHost.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/TreeNodeHelper.h"
#include "tests/common/TempFolder.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace viewtest {

namespace fs = std::filesystem;
using namespace treeNode;

class ViewWorld {
public:
    explicit ViewWorld(int width = 400, int height = 200)
    {
        fs::create_directories(dir / "proj" / "img");
        host.SetProjectFolder(dir / "proj");
        SetTreeNodeHelper(&host);
        album = std::make_unique<CVelanzaTreeNode>(nullptr);
        album->SetPageSizeMm(200, 100);
        album->NewPage();
        album->GoToPage(0);
        Page().SetShowOutline(false);
        Page().SetShowFoldLines(false);
        host.SetRoot(album.get());
        engine.SetAlbum(album.get());
        engine.SetEvents(&events);
        view = std::make_unique<editor::PageView>();
        view->SetEngine(&engine, &events);
        view->resize(width, height);
        view->show();
        ok = QTest::qWaitForWindowExposed(view.get());
        view->activateWindow();
        QApplication::processEvents();
    }
    ~ViewWorld()
    {
        view.reset();
        engine.SetAlbum(nullptr);
        album.reset();
        SetTreeNodeHelper(nullptr);
    }

    CPaginaTreeNode& Page() const { return *album->CurrentPage(); }
    QWidget* Surface() const { return view->GLWidget(); }

    // A photograph of the image list: a solid picture of 60 x 40 pixels, 0.2 high.
    CImgTreeNode* AddPhoto(const std::string& name, float x, float y, QRgb argb = 0xFF808080, float scale = 0.2f)
    {
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(argb);
        picture.save(QString::fromStdString((dir / "proj" / "img" / name).string()), "PNG");
        if (!album->ImageList().Find(name)) {
            auto e = std::make_unique<velz_imagelist::CMImg>();
            e->thumb = name;
            e->name = name;
            album->ImageList().Append(std::move(e));
        }
        auto node = std::make_unique<CImgTreeNode>("immagine", &Page(), kKindPhoto, name);
        CImgTreeNode* raw = node.get();
        raw->SetNaturalSize(1.5f, 1.0f);
        raw->SetPosition(x, y);
        raw->SetScale(scale, scale);
        Page().AddChild(std::move(node));
        events.Notify(app::PageContent);
        return raw;
    }

    // The widget pixel of a page point.
    QPoint Px(float x, float y) const { return view->PixelFromPage(QPointF(x, y)).toPoint(); }

    // A pointer move with buttons and keys held, as the window system sends it.
    void MoveTo(QPoint p, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), Surface()->mapToGlobal(QPointF(p)), Qt::NoButton, buttons, keys);
        QApplication::sendEvent(Surface(), &e);
    }

    // Press at a, move through the points, release at the last.
    void Drag(QPoint a, std::initializer_list<QPoint> path, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(Surface(), Qt::LeftButton, keys, a);
        QPoint last = a;
        for (QPoint p : path) {
            MoveTo(p, Qt::LeftButton, keys);
            last = p;
        }
        QTest::mouseRelease(Surface(), Qt::LeftButton, keys, last);
    }

    void Wheel(QPoint p, int delta, Qt::KeyboardModifiers keys)
    {
        QWheelEvent e(QPointF(p), Surface()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Surface(), &e);
    }

    // The number of undo records of the current page (undoing them all).
    int UndoRecords()
    {
        int n = 0;
        while (album->Undo())
            ++n;
        return n;
    }

    // Lets pending paints happen.
    void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    testutil::TempFolder tmp;
    fs::path dir = tmp.path();
    CHeadlessHost host;
    std::unique_ptr<CVelanzaTreeNode> album;
    app::CommandEngine engine;
    app::DocumentEvents events;
    std::unique_ptr<editor::PageView> view;
    bool ok = false;
};

#define REQUIRE_DISPLAY()                                                                                              \
    if (glwidgettest::Skipped())                                                                                       \
    GTEST_SKIP() << "no display"

} // namespace viewtest
