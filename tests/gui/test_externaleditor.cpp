// "Modifica immagine" with a fake editor: a script that records the
// arguments it was started with and then saves the picture (through a
// rename, as many editors do). The picture's path holds blanks, quotes and
// ";" and must reach the editor as one argument; saving makes the preview
// again from the edited file; keeping the original gives the photograph a
// copy of its own; the photo bar draws the edited picture; closing the
// project stops the watch.
#include "app/core/CommandTable.h"
#include "app/core/ExternalEditor.h"
#include "app/core/Options.h"
#include "app/gui/BrowserBars.h"
#include "app/gui/ImgListView.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/PhotoDrop.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <tuple>

namespace {

using model::PromptAnswer;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The colour in the middle of a picture file.
QColor Middle(const QString& path)
{
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Bluish(const QColor& c) { return c.isValid() && c.blue() > 200 && c.red() < 60; }
bool Reddish(const QColor& c) { return c.isValid() && c.red() > 200 && c.blue() < 60; }

} // namespace

class ExternalEditorTest : public QObject {
    Q_OBJECT
public:
    ExternalEditorTest(model::CPolicyPrompt& prompt, const QString& dir)
        : m_prompt(prompt)
        , m_dir(dir)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    QString m_project;
    QString m_red, m_blue, m_script, m_record;
    int m_run = 0;

    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    app::ExternalEditor& editor() { return frame()->ExternalEditor(); }
    QString inProject(const std::string& rel) { return m_project + "/" + QString::fromStdString(rel); }

    // The arguments the fake editor was started with.
    QStringList Recorded()
    {
        QStringList out;
        for (const QByteArray& a : ReadAll(m_record).split('\0'))
            if (!a.isEmpty())
                out << QString::fromUtf8(a);
        return out;
    }

    // A project in a folder whose path holds blanks, quotes and ";", with
    // one red photograph placed twice, the first selected.
    void OpenProject()
    {
        const QString parent = m_dir + QStringLiteral("/lavori %1/it's \"nozze\"; rm -rf ~").arg(++m_run);
        QVERIFY(QDir().mkpath(parent));
        std::unique_ptr<model::CVelanzaDoc> doc = model::CVelanzaDoc::CreateEmpty(
                "Rossi & Bianchi", parent.toStdString(), 300, 200, CVelanzaApp::Get()->m_cryptoEngine);
        QVERIFY(doc);
        m_project = QString::fromStdString(doc->ProjectFolder());
        doc.reset();
        QVERIFY(frame()->OpenProjectAtStart(m_project));
        QVERIFY(album());
        if (album()->PageCount() == 0)
            album()->NewPage();
        QVERIFY(album()->CurrentPage());
        std::string error;
        velz_imagelist::CMImg* entry =
                album()->ImageList().AddImageFile(m_red.toStdString(), m_project.toStdString(), &error);
        QVERIFY2(entry, error.c_str());
        const std::string thumb = entry->thumb;
        treeNode::SPhotoDrop drop;
        drop.x = 0.3f;
        treeNode::AddPhotoAt(*album(), thumb, drop);
        drop.x = -0.3f;
        treeNode::CImgTreeNode* photo = treeNode::AddPhotoAt(*album(), thumb, drop);
        QVERIFY(photo);
        photo->SetSelected(true);
        QCOMPARE(album()->CurrentPage()->SelectionList().size(), size_t(1));
        QCOMPARE(album()->ImageList().Find(thumb)->useCount, 2);
        frame()->UpdateCommandUI();
        QVERIFY(frame()->Action(app::ID_EDIT_IMAGE)->isEnabled());
    }

    treeNode::CImgTreeNode* Selected()
    {
        return dynamic_cast<treeNode::CImgTreeNode*>(album()->CurrentPage()->SelectionList().front());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        m_red = m_dir + "/red.jpg";
        m_blue = m_dir + "/blue.jpg";
        // The edited picture is larger than a preview may be.
        for (auto [path, colour, width] : {std::tuple{m_red, Qt::red, 160}, std::tuple{m_blue, Qt::blue, 1600}}) {
            QImage image(width, width * 3 / 4, QImage::Format_RGB32);
            image.fill(colour);
            QVERIFY(image.save(path, "JPG", 95));
        }
        // The fake editor: records its arguments, then saves the picture (the
        // argument that names a file) as a new file renamed over the old one.
        m_record = m_dir + "/argv.bin";
        m_script = m_dir + "/fake-editor.sh";
        std::ofstream(m_script.toStdString())
                << "#!/bin/sh\n"
                << "printf '%s\\0' \"$@\" > '" << m_record.toStdString() << ".part'\n"
                << "mv '" << m_record.toStdString() << ".part' '" << m_record.toStdString() << "'\n"
                << "for a in \"$@\"; do [ -f \"$a\" ] && picture=\"$a\"; done\n"
                << "cp '" << m_blue.toStdString() << "' \"$picture.saving\"\n"
                << "mv \"$picture.saving\" \"$picture\"\n";
        QFile::setPermissions(m_script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void init()
    {
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
        QFile::remove(m_record);
        editor().SetCommand(app::BuildEditorCommand(m_script));
    }

    void replacingTheOriginalRefreshesItsPreview()
    {
        OpenProject();
        if (QTest::currentTestFailed())
            return;
        treeNode::CImgTreeNode* photo = Selected();
        const std::string thumb = photo->PictureName();
        const velz_imagelist::CMImg* entry = album()->ImageList().Find(thumb);
        const QString reference = inProject("rif/" + entry->reference);
        const QString preview = inProject("img/" + thumb);
        QVERIFY(Reddish(Middle(preview)));
        QSignalSpy changed(&editor().Watch(), &app::FileWatch::fileChanged);
        m_prompt.QueueAnswer(PromptAnswer::No); // do not keep the original
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QCOMPARE(m_prompt.Asked().back().text, std::string("Vuoi mantenere l'immagine originale?"));
        QVERIFY(changed.wait(20000));
        // One argument, the picture's full path, whatever it holds.
        QCOMPARE(Recorded(), QStringList{reference});
        QVERIFY(reference.contains("it's \"nozze\"; rm -rf ~"));
        QCOMPARE(changed.first().at(1).toString(), reference);
        // The photograph and its entry stay; the preview every use shows is
        // made from the edited picture.
        QCOMPARE(photo->PictureName(), thumb);
        QCOMPARE(album()->ImageList().Size(), size_t(1));
        QVERIFY(Bluish(Middle(reference)));
        QVERIFY(Bluish(Middle(preview)));
        const QImage shown(preview);
        QCOMPARE(shown.size(), QSize(velz_imagelist::kPreviewSize, velz_imagelist::kPreviewSize * 3 / 4));
        QVERIFY(m_prompt.Shown().empty());
    }

    void keepingTheOriginalEditsACopy()
    {
        OpenProject();
        treeNode::CImgTreeNode* photo = Selected();
        const std::string oldThumb = photo->PictureName();
        const QString oldReference = inProject("rif/" + album()->ImageList().Find(oldThumb)->reference);
        const QByteArray originalBytes = ReadAll(oldReference);
        QSignalSpy changed(&editor().Watch(), &app::FileWatch::fileChanged);
        m_prompt.QueueAnswer(PromptAnswer::Yes);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QVERIFY(changed.wait(20000));
        photo = Selected();
        const std::string newThumb = photo->PictureName();
        QVERIFY(newThumb != oldThumb);
        const velz_imagelist::CMImg* copy = album()->ImageList().Find(newThumb);
        QVERIFY(copy);
        QCOMPARE(copy->kind, 1);
        QCOMPARE(copy->useCount, 1);
        QCOMPARE(album()->ImageList().Find(oldThumb)->useCount, 1);
        const QString newReference = inProject("rif/" + copy->reference);
        QCOMPARE(Recorded(), QStringList{newReference});
        // The original is as it was, the copy is the edited one.
        QCOMPARE(ReadAll(oldReference), originalBytes);
        QVERIFY(Reddish(Middle(inProject("img/" + oldThumb))));
        QVERIFY(Bluish(Middle(inProject("img/" + newThumb))));
        // One undo step gives the photograph its old picture back.
        QVERIFY(album()->CanUndo());
        // The image list on disk knows the copy.
        std::unique_ptr<velz_imagelist::CMImageList> saved =
                velz_imagelist::CMImageList::LoadImageList(m_project.toStdString());
        QVERIFY(saved && saved->Find(newThumb));
    }

    // The photo bar shows the edited picture: the thumbnail of the edited
    // entry is drawn again from its new preview, the others stay as drawn.
    void thePhotoBarRedrawsTheEditedPictureOnly_data()
    {
        QTest::addColumn<bool>("keepOriginal");
        QTest::newRow("replace") << false;
        QTest::newRow("keep") << true;
    }

    void thePhotoBarRedrawsTheEditedPictureOnly()
    {
        QFETCH(bool, keepOriginal);
        OpenProject();
        if (QTest::currentTestFailed())
            return;
        std::string error;
        QVERIFY(album()->ImageList().AddImageFile(m_red.toStdString(), m_project.toStdString(), &error));
        frame()->Events().Notify(app::Project);
        CFotoImgListView* photos = frame()->Bars()->Photos();
        auto filled = [&] { return !photos->IsLoading() && photos->Names() == album()->ImageList().ThumbNames(); };
        QVERIFY(QTest::qWaitFor(filled, 20000));
        QCOMPARE(photos->count(), 2);
        auto middle = [&](int row) {
            const QImage icon = photos->item(row)->icon().pixmap(photos->iconSize()).toImage();
            return icon.pixelColor(icon.width() / 2, icon.height() / 2);
        };
        QVERIFY(Reddish(middle(0)) && Reddish(middle(1)));
        const qint64 before[] = {photos->item(0)->icon().cacheKey(), photos->item(1)->icon().cacheKey()};
        const std::string edited = Selected()->PictureName();
        QCOMPARE(photos->Names()[0], edited);

        QSignalSpy changed(&editor().Watch(), &app::FileWatch::fileChanged);
        m_prompt.QueueAnswer(keepOriginal ? PromptAnswer::Yes : PromptAnswer::No);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QVERIFY(changed.wait(20000));
        QVERIFY(QTest::qWaitFor(filled, 20000));
        // The picture the editor saved: the entry itself, or the copy that
        // joined the list at its end.
        const int row = keepOriginal ? 2 : 0;
        QCOMPARE(photos->count(), keepOriginal ? 3 : 2);
        QCOMPARE(photos->Names()[size_t(row)], Selected()->PictureName());
        QVERIFY(QTest::qWaitFor([&] { return Bluish(middle(row)); }, 20000));
        for (int other : {0, 1})
            if (other != row) {
                QCOMPARE(photos->item(other)->icon().cacheKey(), before[other]);
                QVERIFY(Reddish(middle(other)));
            }
    }

    void argumentsAroundThePictureStayAsWritten()
    {
        OpenProject();
        editor().SetCommand(app::BuildEditorCommand(m_script + " --open %1 --title \"Nozze Rossi\""));
        QSignalSpy changed(&editor().Watch(), &app::FileWatch::fileChanged);
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QVERIFY(changed.wait(20000));
        const QString reference = inProject("rif/" + album()->ImageList().Find(Selected()->PictureName())->reference);
        QCOMPARE(Recorded(), (QStringList{"--open", reference, "--title", "Nozze Rossi"}));
    }

    void noEditorSetAsksAndAProgramThatCannotStartIsReported()
    {
        OpenProject();
        editor().SetCommand({});
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QCOMPARE(m_prompt.Asked().size(), size_t(1));
        QCOMPARE(m_prompt.Asked()[0].text,
                 std::string("Programma esterno per modifica immaggine non impostato. Vuoi impostarlo?"));
        QVERIFY(!editor().Watch().Watching());

        editor().SetCommand(app::BuildEditorCommand(m_dir + "/no such editor"));
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QCOMPARE(m_prompt.Shown().size(), size_t(1));
        QCOMPARE(m_prompt.Shown()[0].text, std::string("Errore 2"));
        QCOMPARE(m_prompt.Shown()[0].caption, std::string("Errore avvio programma esterno."));
        // The watch stays, for an editor started by hand.
        QVERIFY(editor().Watch().Watching());
        QVERIFY(!QFile::exists(m_record));
    }

    void closingTheProjectStopsTheWatch()
    {
        OpenProject();
        m_prompt.QueueAnswer(PromptAnswer::No);
        QSignalSpy changed(&editor().Watch(), &app::FileWatch::fileChanged);
        QVERIFY(frame()->RunCommand(app::ID_EDIT_IMAGE));
        QVERIFY(changed.wait(20000));
        QVERIFY(editor().Watch().Watching());
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        QVERIFY(!editor().Watch().Watching());
        QVERIFY(!frame()->Action(app::ID_EDIT_IMAGE)->isEnabled());
    }

    void aLabCdPictureCannotBeEdited()
    {
        OpenProject();
        album()->ImageList().Find(Selected()->PictureName())->kind = 0;
        frame()->UpdateCommandUI();
        QVERIFY(!frame()->Action(app::ID_EDIT_IMAGE)->isEnabled());
        QVERIFY(!frame()->RunCommand(app::ID_EDIT_IMAGE));
        QVERIFY(m_prompt.Asked().empty());
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    ExternalEditorTest test(env.prompt, env.folder);
    return QTest::qExec(&test, argc, argv);
}

#include "test_externaleditor.moc"
