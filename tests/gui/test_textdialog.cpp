// The text dialog behind the add and edit text commands, driven with key
// presses and mouse clicks: adding puts a text with the dialog's values on
// the page, editing and cancelling leaves the text as it was to the byte,
// OK records one undo step; faces the lab does not know are marked, and the
// preview shows the text.
#include "app/core/CommandEngine.h"
#include "app/core/CommandTable.h"
#include "app/gui/ColorStatic.h"
#include "app/gui/TestoDialog.h"
#include "model/FontList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "render/D3DObj.h"
#include "tests/gui/GuiTest.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using guitest::Control;
using guitest::OnModal;
using guitest::Type;

// Scrolls the row into view first, so the click at its centre lands on the row and selects it as a
// user's click would.
void ClickRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A failing QVERIFY here returns from this helper only, so a missing button box fails the test
// while the caller goes on.
void ClickButton(QDialog* dlg, QDialogButtonBox::StandardButton which)
{
    auto* box = dlg->findChild<QDialogButtonBox*>();
    QVERIFY(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// Pixels of the preview that match a test.
int Count(const QImage& img, const std::function<bool(QRgb)>& match)
{
    // Visits every pixel once; a 100 x 50 preview calls match 5000 times.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += match(img.pixel(x, y)) ? 1 : 0;
    return n;
}
// Loose bounds so anti-aliased text edges still count; white fails every test and dark shadow
// fails the two colour ones.
bool Reddish(QRgb c) { return qRed(c) > 120 && qGreen(c) < 60 && qBlue(c) < 60; }
bool Greenish(QRgb c) { return qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60; }
bool Dark(QRgb c) { return qRed(c) < 50 && qGreen(c) < 50 && qBlue(c) < 50; }

// The preview as drawn now, after the changes made so far.
QImage Preview(QDialog* dlg)
{
    // Anything other than a CTestoDialog yields a null image, which callers treat like a missing
    // preview device.
    auto* d = qobject_cast<CTestoDialog*>(dlg);
    if (!d)
        return {};
    // Redraws first so the image holds edits made since the last repaint.
    d->RefreshPreview();
    return d->PreviewImage();
}

} // namespace

// init gives each slot a fresh one-page album and engine; the slot hands OnModal a callback that
// drives the dialog the command then opens, and after Run it checks the page and page 0's undo
// record.
class TextDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Page 0 is made current and the known-font list emptied before Engine binds the commands to
    // this album.
    void init()
    {
        m_album = std::make_unique<treeNode::CVelanzaTreeNode>(nullptr);
        m_album->AddChild(std::make_unique<treeNode::CPaginaTreeNode>(m_album.get()));
        m_album->SetCurrentPageIndex(0);
        m_known = model::CFontList();
        Engine();
    }
    void cleanup()
    {
        // The engine goes first, as it holds a raw pointer to the album.
        m_engine.reset();
        m_album.reset();
    }

    void addPutsATextWithTheDialogsValues()
    {
        bool seen = false;
        // seen proves the callback ran at all, since a QVERIFY failing inside it only leaves the
        // callback.
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            auto* text = Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT);
            QVERIFY(text);
            QCOMPARE(text->toPlainText(), QStringLiteral("Prova di testo"));
            Type(text, "Anna");
            // Return becomes a line break, stored as "\r\n" in the node.
            QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, "Marco");
            ClickRow(Control<QListWidget>(dlg, CTestoDialog::IDC_STYLES), 2); // bold
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH), "150");     // beyond the arrows' 100
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_ROTATION), "-30");
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_HIGHLIGHTS), "20");
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_LIGHT_DISTANCE), "40");
            auto* shadow = Control<QCheckBox>(dlg, CTestoDialog::IDC_SHADOW);
            QVERIFY(shadow);
            // Clicks at x = 6, mid height, on the box rather than far out on its label.
            QTest::mouseClick(shadow, Qt::LeftButton, {}, QPoint(6, shadow->height() / 2));
            seen = true;
            ClickButton(dlg, QDialogButtonBox::Ok);
        });
        // Ran is expected here because the dialog closed with OK.
        QCOMPARE(int(m_engine->Run(app::ID_TEXT_ADD)), int(app::CommandEngine::Result::Ran));
        QVERIFY(seen);
        treeNode::CPaginaTreeNode& page = *m_album->Page(0);
        QCOMPARE(int(page.Children().size()), 1);
        auto* t = dynamic_cast<treeNode::CTestoTreeNode*>(page.Children().front().get());
        QVERIFY(t);
        QCOMPARE(QString::fromStdString(t->Text()), QStringLiteral("Anna\r\nMarco"));
        // The bold row gives weight 700; the height is 72 whatever the face.
        QCOMPARE(t->Font().weight, 700);
        QCOMPARE(t->Font().italic, 0);
        QCOMPARE(t->Font().height, 72);
        QCOMPARE(t->Params().color, 0x0000FFu); // red, the default
        // Dialog values are converted on the way in: depth 150 gives scaleZ 1.5, rotation -30
        // gives rotationX -30·π/180 ≈ -0.5236, highlights 20 give 80 (100 minus the value), light
        // distance 40 gives 4.0.
        QVERIFY(std::abs(t->Params().scaleZ - 1.5f) < 1e-6f);
        QVERIFY(std::abs(t->Params().rotationX + 30.0f * std::numbers::pi_v<float> / 180.0f) < 1e-6f);
        QCOMPARE(t->Params().specularHighlights, 80.0f);
        QVERIFY(std::abs(t->Params().lightDistance - 4.0f) < 1e-6f);
        QVERIFY(t->Params().shadow);
        // At the page centre, a tenth of the page high, selected alone.
        QCOMPARE(t->GetX(), 0.0f);
        QCOMPARE(t->GetY(), 0.0f);
        QCOMPARE(t->GetScaleX(), 0.1f);
        QCOMPARE(int(page.SelectionList().size()), 1);
        QCOMPARE(page.SelectionList().front(), static_cast<treeNode::CTreeNode*>(t));
        // One undo step takes it away again.
        QCOMPARE(UndoCount(), size_t(1));
        QVERIFY(m_album->Undo());
        QCOMPARE(int(m_album->Page(0)->Children().size()), 0);
    }

    void cancelOrAnEmptyTextAddsNothing()
    {
        struct Case {
            const char* what;
            std::function<void(QDialog*)> close;
        };
        // Three ways of closing, each of which must leave the page empty with no undo step.
        const Case cases[] = {
                {"Cancel", [](QDialog* dlg) { ClickButton(dlg, QDialogButtonBox::Cancel); }},
                {"Escape", [](QDialog* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); }},
                {"OK with the text erased",
                 [](QDialog* dlg) {
                     auto* text = Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT);
                     text->setFocus();
                     // Ctrl+A then Delete empties the whole edit, sample text included, before OK
                     // is pressed.
                     QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClick(text, Qt::Key_Delete);
                     ClickButton(dlg, QDialogButtonBox::Ok);
                 }},
        };
        for (const Case& c : cases) {
            bool seen = false;
            OnModal([&](QDialog* dlg) {
                QVERIFY(dlg);
                seen = true;
                c.close(dlg);
                // The dialog must already be hidden when the close action returns, whichever
                // action it was.
                QVERIFY2(!dlg->isVisible(), c.what);
            });
            m_engine->Run(app::ID_TEXT_ADD);
            QVERIFY2(seen, c.what);
            QVERIFY2(m_album->Page(0)->Children().empty(), c.what);
            // Checked after each case, so no case adds a step the next one would inherit.
            QCOMPARE(UndoCount(), size_t(0));
        }
    }

    // The first run stores bold italic and depth 35 with OK; the second only reads the values the
    // dialog opens with, then cancels.
    void theLastUseIsOfferedAgain()
    {
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            ClickRow(Control<QListWidget>(dlg, CTestoDialog::IDC_STYLES), 3); // bold italic
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH), "35");
            ClickButton(dlg, QDialogButtonBox::Ok);
        });
        m_engine->Run(app::ID_TEXT_ADD);
        // The -1 starting values tell a callback that never ran apart from a real row or depth of
        // 0.
        int style = -1, depth = -1;
        QString text;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            style = Control<QListWidget>(dlg, CTestoDialog::IDC_STYLES)->currentRow();
            depth = Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH)->value();
            text = Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT)->toPlainText();
            ClickButton(dlg, QDialogButtonBox::Cancel);
        });
        m_engine->Run(app::ID_TEXT_ADD);
        QCOMPARE(style, 3);
        QCOMPARE(depth, 35);
        QCOMPARE(text, QStringLiteral("Prova di testo")); // a new text starts from the sample
    }

    void depthArrowsStopAt100TheEditAt200()
    {
        struct Case {
            const char* typed;
            Qt::Key key; // pressed after typing, Key_unknown for none
            int expected;
        };
        // Traced: "150" stays 150 above the arrows' 100; "99" then Up gives 100; "100" then Up
        // stays 100; "1" then Down gives 0; "250" ends at 25 because the edit stops at 200 and the
        // last digit is refused.
        const Case cases[] = {
                {"150", Qt::Key_unknown, 150}, {"99", Qt::Key_Up, 100},      {"100", Qt::Key_Up, 100},
                {"1", Qt::Key_Down, 0},        {"250", Qt::Key_unknown, 25},
        };
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            auto* depth = Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH);
            QVERIFY(depth);
            for (const Case& c : cases) {
                Type(depth, c.typed);
                if (c.key != Qt::Key_unknown)
                    QTest::keyClick(depth, c.key);
                // Tab moves focus away so the typed text is taken as the value before it is read.
                QTest::keyClick(depth, Qt::Key_Tab);
                QVERIFY2(depth->value() == c.expected, c.typed);
            }
            ClickButton(dlg, QDialogButtonBox::Cancel);
        });
        m_engine->Run(app::ID_TEXT_ADD);
    }

    void editAndCancelLeavesTheSavedProjectByteForByte()
    {
        // LoadEditable swaps in an album parsed from text, so before is the same serialized form a
        // saved project has.
        LoadEditable();
        const std::string before = model::TreeToText(*m_album);
        bool seen = false;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            seen = true;
            Type(Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT), "Altro");
            ClickRow(Control<QListWidget>(dlg, CTestoDialog::IDC_STYLES), 2);
            // Face, style, depth, rotation, shadow, angle and a preview redraw are all touched, so
            // any of them writing to the node before OK shows in the byte comparison.
            ClickRow(Control<QListWidget>(dlg, CTestoDialog::IDC_FACES), 0);
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH), "10");
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_ROTATION), "45");
            auto* shadow = Control<QCheckBox>(dlg, CTestoDialog::IDC_SHADOW);
            QTest::mouseClick(shadow, Qt::LeftButton, {}, QPoint(6, shadow->height() / 2));
            auto* angle = Control<QWidget>(dlg, CTestoDialog::IDC_ANGLE);
            // Clicks at the top centre of the angle widget.
            QTest::mouseClick(angle, Qt::LeftButton, {}, QPoint(angle->width() / 2, 2));
            Preview(dlg);
            ClickButton(dlg, QDialogButtonBox::Cancel);
        });
        m_engine->Run(app::ID_TEXT_EDIT);
        QVERIFY(seen);
        // Comparing the whole serialized tree also covers fields no control shows.
        QCOMPARE(model::TreeToText(*m_album), before);
        QCOMPARE(UndoCount(), size_t(0));
    }

    void editShowsTheTextAndOkIsOneUndoStep()
    {
        treeNode::CTestoTreeNode* t = LoadEditable();
        const std::string before = model::TreeToText(*m_album);
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            // The dialog shows the text's own values.
            QCOMPARE(Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT)->toPlainText(),
                     QStringLiteral("Anna\nMarco"));
            QCOMPARE(Control<QListWidget>(dlg, CTestoDialog::IDC_FACES)->currentItem()->text(),
                     QStringLiteral("DejaVu Serif"));
            QCOMPARE(Control<QListWidget>(dlg, CTestoDialog::IDC_STYLES)->currentRow(), 1); // italic
            QCOMPARE(Control<QSpinBox>(dlg, CTestoDialog::IDC_DEPTH)->value(), 20);
            // Stored values become control values: rotationX -0.3 is shown as -17 (-0.3·180/π ≈
            // -17.19), highlights 70 as 30, light distance 2.5 as 25, scaleZ 0.2 as depth 20.
            QCOMPARE(Control<QSpinBox>(dlg, CTestoDialog::IDC_ROTATION)->value(), -17);
            QCOMPARE(Control<QSpinBox>(dlg, CTestoDialog::IDC_HIGHLIGHTS)->value(), 30);
            QCOMPARE(Control<QSpinBox>(dlg, CTestoDialog::IDC_LIGHT_DISTANCE)->value(), 25);
            QVERIFY(Control<QCheckBox>(dlg, CTestoDialog::IDC_SHADOW)->isChecked());
            Type(Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT), "13.06.2026");
            ClickButton(dlg, QDialogButtonBox::Ok);
        });
        m_engine->Run(app::ID_TEXT_EDIT);
        QCOMPARE(QString::fromStdString(t->Text()), QStringLiteral("13.06.2026"));
        // The rest as it was, apart from the font made anew at height 72.
        QCOMPARE(t->Font().faceName, std::string("DejaVu Serif"));
        // The loaded height -40 comes back as 72 while face and italic are kept.
        QCOMPARE(t->Font().height, 72);
        QCOMPARE(t->Font().italic, 1);
        QCOMPARE(t->Params().color, 0x123456u);
        // Values the dialog did not change come back exactly as loaded.
        QCOMPARE(t->GetRotation(), 0.3f);
        QCOMPARE(t->Params().rotationY, 0.4f);
        QCOMPARE(t->GetScaleX(), 0.07f);
        QCOMPARE(UndoCount(), size_t(1));
        QVERIFY(m_album->Undo());
        // Undo returns the tree to the same serialized bytes as before the edit.
        QCOMPARE(model::TreeToText(*m_album), before);
    }

    void aSwatchClickChangesTheColourAndThePreview()
    {
        bool chooser = false;
        int redBefore = 0, redAfter = 0, greenAfter = 0;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            const QImage before = Preview(dlg);
            // With no preview image nothing is measured; the check after Run turns that into a
            // skip.
            if (before.isNull())
                return;
            redBefore = Count(before, Reddish);
            // Set up before the swatch click, so this callback handles the colour chooser that the
            // click opens.
            OnModal([&](QDialog* colours) {
                auto* cd = qobject_cast<QColorDialog*>(colours);
                QVERIFY(cd);
                chooser = true;
                // Chosen as 0, 200, 0; the node stores it as 0x00C800, the same byte order as the
                // red default 0x0000FF.
                cd->setCurrentColor(QColor(0, 200, 0));
                ClickButton(cd, QDialogButtonBox::Ok);
            });
            auto* swatch = Control<CColorStatic>(dlg, CTestoDialog::IDC_DIFFUSE);
            QVERIFY(swatch);
            QTest::mouseClick(swatch, Qt::LeftButton);
            const QImage after = Preview(dlg);
            redAfter = Count(after, Reddish);
            greenAfter = Count(after, Greenish);
            ClickButton(dlg, QDialogButtonBox::Ok);
        });
        m_engine->Run(app::ID_TEXT_ADD);
        // Both false and zero is what an early return on a null preview leaves behind.
        if (!chooser && redBefore == 0)
            QSKIP("no offscreen device for the preview");
        QVERIFY(chooser);
        QVERIFY(redBefore > 200);
        QCOMPARE(redAfter, 0);
        QVERIFY(greenAfter > 200);
        auto* t = dynamic_cast<treeNode::CTestoTreeNode*>(m_album->Page(0)->Children().front().get());
        QVERIFY(t);
        QCOMPARE(t->Params().color, 0x00C800u);
    }

    void unknownFacesAreMarkedAndThePreviewShowsTheText()
    {
        // Only "DejaVu Sans" is known, so every other listed face must carry the role flag, an
        // italic font and a tooltip.
        m_known.Add("DejaVu Sans");
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            auto* faces = Control<QListWidget>(dlg, CTestoDialog::IDC_FACES);
            QVERIFY(faces);
            int known = 0, unknown = 0;
            for (int i = 0; i < faces->count(); ++i) {
                QListWidgetItem* item = faces->item(i);
                const bool marked = item->data(CTestoDialog::kUnknownToLabRole).toBool();
                QCOMPARE(marked, item->text() != QStringLiteral("DejaVu Sans"));
                QCOMPARE(item->font().italic(), marked);
                QCOMPARE(item->toolTip().isEmpty(), !marked);
                (marked ? unknown : known)++;
            }
            QCOMPARE(known, 1);
            QVERIFY(unknown > 0);

            // The preview draws the red text on white; a longer text covers more.
            const QImage one = Preview(dlg);
            if (one.isNull())
                QSKIP("no offscreen device for the preview");
            const int redShort = Count(one, Reddish);
            QVERIFY(redShort > 200);
            // The corner at (2, 2) must be pure white: 255 + 255 + 255 = 765.
            QCOMPARE(qRed(one.pixel(2, 2)) + qGreen(one.pixel(2, 2)) + qBlue(one.pixel(2, 2)), 3 * 255);
            Type(Control<QPlainTextEdit>(dlg, CTestoDialog::IDC_TEXT), "I");
            // A single "I" covers fewer red pixels than the sample text, but still some.
            const int redI = Count(Preview(dlg), Reddish);
            QVERIFY(redI > 0);
            QVERIFY(redI < redShort);

            // Shadow on, with the light off to one side: dark pixels appear.
            QCOMPARE(Count(Preview(dlg), Dark), 0);
            // The light distance is typed before the box is ticked, and the redraw after both must
            // hold more than 50 dark pixels.
            Type(Control<QSpinBox>(dlg, CTestoDialog::IDC_LIGHT_DISTANCE), "1000");
            auto* shadow = Control<QCheckBox>(dlg, CTestoDialog::IDC_SHADOW);
            QTest::mouseClick(shadow, Qt::LeftButton, {}, QPoint(6, shadow->height() / 2));
            QVERIFY(Count(Preview(dlg), Dark) > 50);
            ClickButton(dlg, QDialogButtonBox::Cancel);
        });
        m_engine->Run(app::ID_TEXT_ADD);
    }

    void thePreviewDrawsWhileThePageViewsContextIsCurrent()
    {
        // The page view leaves its own (toolkit) GL context current on the
        // user-interface thread; the preview must draw anyway and hand it back.
        {
            // The probe lives in its own block, so its device is gone before the test makes its
            // own context current.
            render::CD3DObj probe;
            if (!probe.CreateOffscreen(8, 8))
                QSKIP("no offscreen device for the preview");
        }
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext toolkit;
        if (!toolkit.create() || !toolkit.makeCurrent(&surface))
            QSKIP("no toolkit GL context on this display");
        int red = -1;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            red = Count(Preview(dlg), Reddish);
            ClickButton(dlg, QDialogButtonBox::Cancel);
        });
        m_engine->Run(app::ID_TEXT_ADD);
        QVERIFY(red > 200);
        // After the dialog closes, the very same toolkit context must be current again.
        QCOMPARE(QOpenGLContext::currentContext(), &toolkit);
        toolkit.doneCurrent();
    }

private:
    // Rebuilt whenever m_album is replaced; the font-list lambda reads m_known at call time, so
    // fonts a slot adds before Run reach the dialog.
    void Engine()
    {
        m_engine = std::make_unique<app::CommandEngine>();
        m_engine->SetAlbum(m_album.get());
        InstallTextCommands(*m_engine, nullptr, [this]() -> const model::CFontList& { return m_known; });
    }

    // A project read from its file with one text of its own values, selected alone.
    treeNode::CTestoTreeNode* LoadEditable()
    {
        {
            // The node is first added to the live album, then the whole tree is written out and
            // parsed back, so the text is one read from a file.
            treeNode::CPaginaTreeNode& page = *m_album->Page(0);
            auto node = std::make_unique<treeNode::CTestoTreeNode>(&page);
            node->SetText("Anna\r\nMarco");
            treeNode::SLogFont f;
            f.faceName = "DejaVu Serif";
            // Each value differs from what a new text starts with, so the edit test can tell
            // loaded values from defaults.
            f.height = -40;
            f.weight = 400;
            f.italic = 1;
            f.charSet = 1;
            node->SetFont(f);
            node->SetPosition(0.25f, -0.3f);
            node->SetScale(0.07f, 0.05f);
            node->SetRotation(0.3f);
            node->Params().scaleZ = 0.2f;
            node->Params().rotationX = -0.3f;
            node->Params().rotationY = 0.4f;
            node->Params().color = 0x123456;
            node->Params().specularHighlights = 70;
            node->Params().shadow = true;
            node->Params().lightDistance = 2.5f;
            node->Params().lightPosition = 1.0f;
            node->Params().shadowColor = 0x808080;
            page.AddChild(std::move(node));
        }
        std::string error;
        // The old album is dropped here, so the node pointer is taken from the parsed tree below.
        m_album = model::TreeFromText(model::TreeToText(*m_album), nullptr, &error);
        // A parse failure ends the whole run, not just this slot.
        if (!m_album)
            qFatal("fixture: %s", error.c_str());
        m_album->SetCurrentPageIndex(0);
        // The engine is rebound, as the old one points at the album just replaced.
        Engine();
        treeNode::CPaginaTreeNode& page = *m_album->Page(0);
        auto* t = dynamic_cast<treeNode::CTestoTreeNode*>(page.Children().front().get());
        // Clearing first leaves the text as the only selected node on the page.
        page.ClearSelection();
        t->SetSelected(true);
        return t;
    }
    size_t UndoCount() const
    {
        // A page with no undo record counts as zero steps.
        treeNode::CPageUndo* u = m_album->UndoRecord(0);
        return u ? u->undo.size() : 0;
    }

    std::unique_ptr<treeNode::CVelanzaTreeNode> m_album;
    std::unique_ptr<app::CommandEngine> m_engine;
    // The font list the dialog is handed through Engine's lambda; emptied by init, filled by a
    // slot before Run.
    model::CFontList m_known;
};

QTEST_MAIN(TextDialogTest)
#include "test_textdialog.moc"
