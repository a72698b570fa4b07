// The string table and the replacements of local.lng.
#include "resources/StringIds.h"
#include "resources/Strings.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <set>

namespace {

// Fixture that gives each test its own temporary folder and undoes any loaded local language after
// each test, so a replacement made by one test never carries over into the next.
class StringsTest : public ::testing::Test {
protected:
    testutil::TempFolder dir;
    QString filePath(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    void TearDown() override { res::ResetLocalLanguage(); }
    // Writes the given bytes to local.lng in the temporary folder and returns its path. A failed
    // open is reported as a test failure, but the path is still returned.
    QString write(const QByteArray& bytes)
    {
        QString path = filePath("local.lng");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(StringsTest, EveryIdentifierOnceWithText)
{
    std::set<int> seen;
    for (int id : res::BuiltInIds()) {
        // std::set::insert returns false as its second member when the id is already present, so
        // any identifier listed twice is reported by its number.
        EXPECT_TRUE(seen.insert(id).second) << "identifier " << id << " twice";
        EXPECT_FALSE(res::Text(id).isEmpty()) << id;
    }
    EXPECT_GT(seen.size(), 250u);
    // An identifier that is not in the table gives an empty string rather than an error.
    EXPECT_EQ(res::Text(12345), QString());
}

TEST_F(StringsTest, ResourceTextsUnderTheirIdentifiers)
{
    EXPECT_EQ(res::Text(10), "RGB(203,220,249)");
    EXPECT_EQ(res::Text(11), "RGB(203,220,249)");
    EXPECT_EQ(res::Text(1), "Strumenti");
    EXPECT_EQ(res::Text(104), "Windows sockets initialization failed.");
    EXPECT_EQ(res::Text(res::IDS_ABOUT_VERSION), "Orlimba versione 2.02");
    EXPECT_EQ(res::Text(res::IDS_OPEN_PROJECT_FAILED), "Impossibile aprire il progetto.");
}

TEST_F(StringsTest, Windows1252BytesForTheFileForms)
{
    // TextStd gives the byte form used in files: the accented letter and the degree sign come out
    // as single Windows-1252 bytes, not as UTF-8 pairs.
    EXPECT_EQ(res::TextStd(res::IDS_CAPTION_SENDING_EXISTS), "Invio gi\xe0 esistente");
    EXPECT_EQ(res::TextStd(res::IDS_CMD_ROTATE_90), "90\xb0");
}

TEST_F(StringsTest, LocalLanguageReplacesOnlyTheEntriesItNames)
{
    // Only direct children with numeric ids count. The entry with id "x" and the one nested under
    // another element are skipped, so id 2 keeps its built-in text.
    QString path = write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<strings><string id=\"1\">Attrezzi</string>"
                         "<string id=\"x\">ignored</string>"
                         "<other><string id=\"2\">nested, ignored</string></other>"
                         "<string id=\"60180\">À propos d'Orlimba</string></strings>");
    QString error;
    ASSERT_TRUE(res::LoadLocalLanguage(path, &error)) << error.toStdString();
    EXPECT_EQ(res::Text(1), "Attrezzi");
    EXPECT_EQ(res::Text(res::IDS_ABOUT_CAPTION), QString::fromUtf8("À propos d'Orlimba"));
    EXPECT_EQ(res::Text(2), "Cornici e Effetti");
    // Resetting drops every replacement and restores the built-in text.
    res::ResetLocalLanguage();
    EXPECT_EQ(res::Text(1), "Strumenti");
}

TEST_F(StringsTest, BrokenLocalLanguageChangesNothingAndSaysWhere)
{
    QString path = write("<strings>\n<string id=\"1\">Attrezzi</string>\n<string id=\"2\">oops</strin>\n</strings>");
    QString error;
    EXPECT_FALSE(res::LoadLocalLanguage(path, &error));
    EXPECT_TRUE(error.contains("3")) << error.toStdString();
    EXPECT_EQ(res::Text(1), "Strumenti");
}

TEST_F(StringsTest, FileOfAnotherKindIsRefused)
{
    // A wrong root element, an empty file and plain text are each refused with a non-empty error,
    // and the built-in text is kept.
    const char* files[] = {"<menu><string id=\"1\">x</string></menu>", "", "not xml at all"};
    for (const char* text : files) {
        QString error;
        EXPECT_FALSE(res::LoadLocalLanguage(write(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(res::Text(1), "Strumenti");
    }
}

TEST_F(StringsTest, MissingLocalLanguageIsNotAnError)
{
    QString error;
    // A file that does not exist counts as success with no error.
    EXPECT_TRUE(res::LoadLocalLanguage(filePath("absent.lng"), &error));
    EXPECT_TRUE(error.isEmpty());
}

} // namespace

TEST_F(StringsTest, CountsTakeTheNumberOfTheirNoun)
{
    struct Case {
        long long count;
        const char* errors;
        const char* warnings;
    } cases[] = {{0, "0 errori", "0 avvisi"}, {1, "1 errore", "1 avviso"}, {2, "2 errori", "2 avvisi"}};
    for (const Case& c : cases) {
        EXPECT_EQ(res::CountText(c.count, res::IDS_CHECK_ONE_ERROR, res::IDS_CHECK_ERRORS), QString(c.errors));
        EXPECT_EQ(res::CountText(c.count, res::IDS_CHECK_ONE_WARNING, res::IDS_CHECK_WARNINGS), QString(c.warnings));
    }
    // The summary text takes two arguments, the error count and then the warning count, each
    // already agreeing in number with its noun.
    EXPECT_EQ(res::Text(res::IDS_CHECK_SUMMARY)
                      .arg(res::CountText(1, res::IDS_CHECK_ONE_ERROR, res::IDS_CHECK_ERRORS),
                           res::CountText(3, res::IDS_CHECK_ONE_WARNING, res::IDS_CHECK_WARNINGS)),
              QString("1 errore, 3 avvisi"));
}
