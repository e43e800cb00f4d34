// The set-up wizard driven headless through its pages: what each page's
// "Next >>" stores and writes, the client checks, the closing page after a
// failure, and the Server and Client pages' file buttons.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <unistd.h>

#include "core/alarmfile.h"
#include "core/fileio.h"
#include "net/alstartup.h"
#include "tests/run/fake_services.h"

namespace ringmere::net {
namespace {

using Wizard = TfrmAStartUp;

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        g_.ProgramDir = Path("");
        SetDefaultSettings(g_);
        g_.ResetAlarmTable(0);
        g_.NoAlarmFile = true;
    }

    std::string Path(const std::string& name) const {
        return QDir(dir_.path()).absolutePath().toStdString() + "/" + name;
    }
    std::string Local() const { return g_.LocalAlarmFilePath(); }
    std::string Text(const std::string& path) const {
        return ReadWholeFile(path).value_or("(missing)");
    }
    template <class T>
    static T* Find(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static void Set(QWidget* w, const char* field, const QString& text) {
        Find<QLineEdit>(w, field)->setText(text);
    }
    // A shared alarm file with one alarm, as a server writes it.
    std::string Shared(const std::string& alarmName) {
        Globals server;
        server.ProgramDir = Path("");
        SetDefaultSettings(server);
        server.Settings.UserMode = "Server";
        server.AlarmCount = 1;
        server.ResetAlarmTable(1);
        server.AlarmTable[1].AlName = alarmName;
        SilentReporter quiet;
        const std::string path = Path("server.ini");
        EXPECT_EQ(WriteAlarmFile(server, path, quiet), kFileDone);
        return path;
    }
    // To the network page with the e-mail page's defaults.
    std::unique_ptr<Wizard> AtNetworkPage() {
        auto w = std::make_unique<Wizard>(g_, fakes_.Handed());
        w->Next();
        w->Next();
        EXPECT_EQ(w->Page(), Wizard::kNetwork);
        return w;
    }
    QStringList Shown() const {
        QStringList out;
        for (const auto& s : fakes_.dialogs.shown) out << s.text;
        return out;
    }

    QTemporaryDir dir_;
    Globals g_;
    run::testing::FakeServices fakes_{g_};
};

TEST_F(WizardTest, DefaultsThroughEveryPageWriteOneSingleUserFile) {
    Wizard w(g_, fakes_.Handed());
    EXPECT_EQ(w.windowTitle(), "Ringmere StartUp Wizard");
    EXPECT_EQ(w.pos(), QPoint(50, 50));
    EXPECT_EQ(Find<QLabel>(&w, "lblVersion")->text(), QString::fromStdString(ProgramVersionText()));
    EXPECT_EQ(w.Page(), Wizard::kWelcome);
    EXPECT_FALSE(Find<QPushButton>(&w, "btnPrevious")->isEnabled());
    w.Next();
    ASSERT_EQ(w.Page(), Wizard::kEmail);
    // The fakes have no local mail program: SMTP.
    EXPECT_TRUE(Find<QRadioButton>(&w, "rbSMTP")->isChecked());
    EXPECT_TRUE(Find<QLineEdit>(&w, "teReply")->text().isEmpty());
    EXPECT_FALSE(Find<QLineEdit>(&w, "teSMTPUser")->isVisibleTo(&w));
    w.Next();
    ASSERT_EQ(w.Page(), Wizard::kNetwork);
    EXPECT_FALSE(FileExists(Local()));  // written once, with the mode
    EXPECT_TRUE(Find<QRadioButton>(&w, "rbSingle")->isChecked());
    EXPECT_EQ(Find<QPushButton>(&w, "btnCreate")->text(), "Create File...");
    EXPECT_FALSE(Find<QPushButton>(&w, "btnBrowseWeb")->isHidden());
    w.Next();
    ASSERT_EQ(w.Page(), Wizard::kFinish);
    EXPECT_TRUE(w.Failures().isEmpty());
    EXPECT_EQ(Find<QLabel>(&w, "lblFinishTitle")->text(), "Configuration Complete");
    EXPECT_TRUE(Find<QPushButton>(&w, "btnFinish")->isVisibleTo(&w));
    EXPECT_FALSE(Find<QPushButton>(&w, "btnNext")->isVisibleTo(&w));
    Find<QPushButton>(&w, "btnFinish")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(Shown().isEmpty());

    Globals back;
    back.ProgramDir = g_.ProgramDir;
    SetDefaultSettings(back);
    CollectingReporter said;
    ASSERT_EQ(ReadAlarmFile(back, {.followClient = true}, said), kFileDone);
    EXPECT_TRUE(said.messages.empty());
    EXPECT_EQ(back.Settings.UserMode, "Single");
    EXPECT_TRUE(back.Settings.UseSMTP);
    EXPECT_EQ(back.Settings.ReplyTo, "");
    EXPECT_EQ(back.AlarmCount, 0);
    EXPECT_EQ(back.Settings.AlarmFile, Local());
}

TEST_F(WizardTest, SmtpStoresServerAndReplyToButNoLogin) {
    g_.Settings.SMTPUser = "kept?";
    Wizard w(g_, fakes_.Handed());
    w.Next();
    Find<QRadioButton>(&w, "rbSMTP")->setChecked(true);
    Set(&w, "teHost", "mail.example.org");
    Set(&w, "teReply", "me@example.org");
    w.Next();
    Find<QRadioButton>(&w, "rbServer")->setChecked(true);
    w.Next();
    EXPECT_TRUE(g_.Settings.UseSMTP);
    EXPECT_EQ(g_.Settings.SMTPServer, "mail.example.org");
    EXPECT_EQ(g_.Settings.ReplyTo, "me@example.org");
    EXPECT_EQ(g_.Settings.SMTPUser, "kept?");  // the wizard has no login boxes
    EXPECT_EQ(g_.Settings.UserMode, "Server");
    const std::string text = Text(Local());
    EXPECT_NE(text.find("\r\nSMTP Server=mail.example.org\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nUserMode=Server\r\n"), std::string::npos) << text;
}

TEST_F(WizardTest, ClientChecksKeepThePageThenTheSharedAlarmsAreRead) {
    const std::string shared = Shared("Shared alarm");
    auto w = AtNetworkPage();
    Find<QRadioButton>(w.get(), "rbClient")->setChecked(true);
    EXPECT_EQ(Find<QStackedWidget>(w.get(), "nbModes")->currentWidget()->objectName(), "Client");
    w->Next();
    Set(w.get(), "teLoc", QString::fromStdString(shared));
    Set(w.get(), "teFileDelay", "ten");
    w->Next();
    Set(w.get(), "teFileDelay", "5");
    Set(w.get(), "teLoc", QString::fromStdString(Local()));  // not there yet, still its own
    w->Next();
    Set(w.get(), "teLoc", QString::fromStdString(shared));
    EXPECT_EQ(w->Page(), Wizard::kNetwork);
    EXPECT_EQ(Shown(), QStringList({"Alarm file location required for client setup",
                                    "Web check interval not a number value",
                                    "Warning: Invalid file. This file is the local configuration "
                                    "file. Please select file on the network directory."}));
    EXPECT_EQ(fakes_.dialogs.shown[0].topLeft, w->frameGeometry().topLeft());
    EXPECT_FALSE(FileExists(Local()));
    EXPECT_EQ(g_.Settings.UserMode, "Single");

    Set(w.get(), "teFileDelay", "0");  // below a minute: one minute
    Find<QCheckBox>(w.get(), "chkFileUpdate")->setChecked(false);
    w->Next();
    ASSERT_EQ(w->Page(), Wizard::kFinish);
    EXPECT_TRUE(w->Failures().isEmpty()) << w->Failures().join("\n").toStdString();
    EXPECT_EQ(g_.Settings.UserMode, "Client");
    EXPECT_EQ(g_.Settings.AlarmFile, shared);
    EXPECT_EQ(g_.Settings.dldInterval, 1);
    EXPECT_FALSE(g_.Settings.dldAlarmFile);
    ASSERT_EQ(g_.AlarmCount, 1);
    EXPECT_EQ(g_.AlarmTable[1].AlName, "Shared alarm");
    EXPECT_NE(Text(Local()).find("\r\nUserMode=Client\r\nAlarmFile=" + shared + "\r\n"),
              std::string::npos);
}

TEST_F(WizardTest, TheClosingPageSaysWhatFailed) {
    struct Case {
        const char* mode;
        QString location;
        bool programDirMissing;
        QString says;
    };
    for (const Case& c :
         {Case{"rbSingle", "", true, "The settings were not saved in "},
          Case{"rbClient", "/nowhere/alfile.ini", false,
               "The shared alarm file /nowhere/alfile.ini could not be read."},
          // No downloader in this build's services.
          Case{"rbWebClient", "http://user:secret@127.0.0.1:9/alfile.ini", false,
               "The alarm file could not be downloaded from http://127.0.0.1:9/alfile.ini."}}) {
        SCOPED_TRACE(c.mode);
        SetUp();
        if (c.programDirMissing) g_.ProgramDir = Path("missing/");
        auto w = AtNetworkPage();
        Find<QRadioButton>(w.get(), c.mode)->setChecked(true);
        Set(w.get(), "teLoc", c.location);
        Set(w.get(), "teURL", c.location);
        w->Next();
        ASSERT_EQ(w->Page(), Wizard::kFinish);
        EXPECT_EQ(Find<QLabel>(w.get(), "lblFinishTitle")->text(), "Configuration Not Complete");
        const QString text = Find<QLabel>(w.get(), "lblFinishText")->text();
        EXPECT_TRUE(text.startsWith(c.says)) << text.toStdString();
        EXPECT_FALSE(text.contains("secret"));
        // Back and on again with the fault gone: complete.
        if (c.programDirMissing) {
            g_.ProgramDir = Path("");
            w->Previous();
            w->Next();
            EXPECT_EQ(Find<QLabel>(w.get(), "lblFinishTitle")->text(), "Configuration Complete");
        }
    }
}

TEST_F(WizardTest, ClosingPageSaysWhereTheLogIs) {
    for (const bool logging : {true, false}) {
        SCOPED_TRACE(logging);
        SetUp();
        g_.Settings.enablelogging = logging;
        auto w = AtNetworkPage();
        w->Next();
        ASSERT_EQ(w->Page(), Wizard::kFinish);
        const QString text = Find<QLabel>(w.get(), "lblFinishText")->text();
        const QString log = QString::fromStdString(Path("allog.txt"));
        EXPECT_EQ(text.contains(log), logging) << text.toStdString();
        EXPECT_EQ(text.contains("Logging is off."), !logging) << text.toStdString();
    }
}

TEST_F(WizardTest, CreateFileNeverWritesOverTheProgramsOwnFile) {
    SilentReporter quiet;
    ASSERT_EQ(WriteAlarmFile(g_, Local(), quiet), kFileDone);
    const std::string own = Text(Local());
    ASSERT_EQ(symlink(Local().c_str(), Path("link.ini").c_str()), 0);
    const QString twoLines =
        "Warning: Please select a different file name.\r\n"
        "The selected file is the configuration for the server program";
    auto w = AtNetworkPage();
    Find<QRadioButton>(w.get(), "rbServer")->setChecked(true);

    w->CreateClientFile();  // no location: refused before asking for a name
    Set(w.get(), "teRemLoc", "/srv/share/alfile.ini");
    fakes_.dialogs.fileNames = {QString::fromStdString(Local()),
                                QString::fromStdString(Path("./link.ini")),
                                QString::fromStdString(Path("client.ini")),
                                QString::fromStdString(Path("no/such/dir/client.ini"))};
    for (int i = 0; i < 4; ++i) w->CreateClientFile();
    EXPECT_EQ(Shown(), QStringList({"Alarm file location required for client setup", twoLines,
                                    twoLines, "File successfully saved.", "Unable to save file."}));
    EXPECT_EQ(Text(Local()), own);
    const std::string client = Text(Path("client.ini"));
    EXPECT_NE(client.find("\r\nUserMode=Client\r\nAlarmFile=/srv/share/alfile.ini\r\n"),
              std::string::npos)
        << client;
}

TEST_F(WizardTest, BrowseRefusesTheLocalFileAndTheWebPageChoosesTheClientPage) {
    auto w = AtNetworkPage();
    const QString other = QString::fromStdString(Path("share/alfile.ini"));
    fakes_.dialogs.fileNames = {QString::fromStdString(Local()), other, other};
    Find<QRadioButton>(w.get(), "rbClient")->setChecked(true);
    EXPECT_FALSE(w->Browse());
    EXPECT_EQ(Shown(), QStringList({"Warning: Invalid file. This file is the local configuration "
                                    "file. Please select file on the network directory."}));
    EXPECT_TRUE(Find<QLineEdit>(w.get(), "teLoc")->text().isEmpty());
    EXPECT_TRUE(w->Browse());
    EXPECT_EQ(Find<QLineEdit>(w.get(), "teLoc")->text(), other);

    Find<QRadioButton>(w.get(), "rbWebClient")->setChecked(true);
    Find<QPushButton>(w.get(), "btnBrowseWeb")->click();
    EXPECT_TRUE(Find<QRadioButton>(w.get(), "rbClient")->isChecked());
}

}  // namespace
}  // namespace ringmere::net
