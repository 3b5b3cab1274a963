// The main frame: start-up with and without settings, the login and the menu it enables,
// the child windows (at most one of each, again after closing), the modal dialogs, and the
// question before quitting.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>

#include "agents/DlgQueryCallbackDist.h"
#include "agents/DlgUserAgent.h"
#include "app/ChildFrame.h"
#include "app/DocTemplate.h"
#include "app/DlgLogin.h"
#include "app/DlgServerAddr.h"
#include "app/FormView.h"
#include "app/MainFrame.h"
#include "app/OrvantaApp.h"
#include "app/StartFolder.h"
#include "callcheck/CallCheckView.h"
#include "controls/FlatButton.h"
#include "optout/DenyView.h"
#include "platform/Format.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedMessages.h"

namespace {

class TestFrame : public CMainFrame {
public:
    int exitCode = -1;
    int loginRuns = 0;
    // Who logs in when the login runs; empty userId cancels. Without it the dialog runs.
    bool stubLogin = false;
    std::string userId;
    std::string agentName;

protected:
    void ExitProcess(int nExitCode) override { exitCode = nExitCode; }
    bool RunLogin() override {
        bool ok = true;
        if (stubLogin) {
            g_pEnv->m_strUserId = userId;
            g_pEnv->m_strAgentName = agentName;
            ok = !userId.empty();
        } else {
            ok = CMainFrame::RunLogin();
        }
        ++loginRuns;
        return ok;
    }
};

bool Enabled(const CMainFrame& frame, int id) { return frame.GetCommand(id)->isEnabled(); }

class MainFrameTest : public ::testing::Test {
protected:
    // Creates the frame, shows it and lets the start-up timers run the login.
    void StartAs(const std::string& user, const std::string& agent) {
        frame_.stubLogin = true;
        frame_.userId = user;
        frame_.agentName = agent;
        ASSERT_TRUE(frame_.LoadFrame());
        frame_.show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return frame_.loginRuns == 1; }, 5000));
    }
    int Children() { return static_cast<int>(frame_.MdiClient()->subWindowList().size()); }
    void CloseAll() {
        frame_.MdiClient()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override { CloseAll(); }

    StartDir start_{FixtureIni()};
    platform::ScriptedMessages boxes_;
    TestFrame frame_;
};

// The server address dialog, when it comes up, typed into and saved or cancelled as a user
// would; records that it came up and what it showed.
class AddressPrompt {
public:
    AddressPrompt(std::string typed, bool save) : state_(std::make_shared<State>()) {
        WhenModal<CDlgServerAddr>([state = state_, typed, save](CDlgServerAddr* dialog) {
            if (!state->armed) return;  // a later test's dialog: not ours to answer
            ++state->shown;
            state->caption = dialog->windowTitle().toStdString();
            state->shownText = dialog->m_editServerAddr->text().toStdString();
            QTest::keyClicks(dialog->m_editServerAddr, QString::fromStdString(typed));
            QTest::mouseClick(save ? dialog->m_btnSave : dialog->m_btnCancel, Qt::LeftButton);
        });
    }
    ~AddressPrompt() { state_->armed = false; }
    int Shown() const { return state_->shown; }
    const std::string& Caption() const { return state_->caption; }
    const std::string& ShownText() const { return state_->shownText; }

private:
    struct State {
        bool armed = true;
        int shown = 0;
        std::string caption;
        std::string shownText;
    };
    std::shared_ptr<State> state_;
};

// The per-user folder entered as a menu start does it, fresh each time.
class PerUserStart {
public:
    PerUserStart() {
        std::filesystem::remove_all(CStartFolder::PerUserFolder());
        choice_ = CStartFolder::Enter();
    }
    ~PerUserStart() { std::filesystem::remove_all(CStartFolder::PerUserFolder()); }
    const CStartFolder::Choice& Choice() const { return choice_; }
    std::string Settings() const { return ReadText(std::filesystem::path(choice_.folder) / CStartFolder::kSettingsFile); }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    StartDir start_{""};  // the home folder a menu start begins in: no settings there
    CStartFolder::Choice choice_;
};

TEST(MainFrameStartup, MissingServerAddressShowsTwoErrorsAndEndsWithCodeOne) {
    for (const std::string& ini : {std::string(), std::string("[Orvanta]\r\nSERVER_IP_ADDR=\r\nMINI_PRINT_DRIVER=x\r\n")}) {
        StartDir start(ini);
        platform::ScriptedMessages boxes;
        TestFrame frame;
        // A folder of its own (a site's, the demo's) is not asked for an address.
        AddressPrompt prompt("file:/elsewhere.db", true);
        EXPECT_FALSE(frame.LoadFrame());
        EXPECT_EQ(prompt.Shown(), 0);
        QTest::qWait(50);
        EXPECT_EQ(frame.exitCode, 1);
        EXPECT_EQ(frame.loginRuns, 0);
        ASSERT_EQ(boxes.Shown().size(), 2u);
        EXPECT_EQ(boxes.Shown()[0].caption, res::kTitleError);
        EXPECT_EQ(boxes.Shown()[0].owner, nullptr);
        EXPECT_EQ(boxes.Shown()[1].text, res::kMsgEnvUnreadable);
        EXPECT_EQ(boxes.Shown()[1].caption, res::kTitleError);
        EXPECT_EQ(boxes.Shown()[1].type & platform::MB_ICONMASK, platform::MB_ICONERROR);
        EXPECT_EQ(boxes.Shown()[1].owner, static_cast<const QWidget*>(&frame));
    }
}

// The title and the open's log line show the address as the client library reads it: the
// password is gone however the address writes it, and an unreadable one is not repeated.
TEST(MainFrameStartup, TitleAndLogNeverShowThePasswordOfTheAddress) {
    const struct {
        std::string address;
        std::string shown;
    } cases[] = {
        {"postgresql://desk_q:Pw?Secret42@127.0.0.1:9/db", "postgresql://desk_q@127.0.0.1:9/db"},
        {"postgresql://desk_q@127.0.0.1:9/db?pass%77ord=Secret42", "postgresql://desk_q@127.0.0.1:9/db"},
        {"POSTGRESQL://desk_q:Secret42@127.0.0.1:9/db", "postgresql://desk_q@127.0.0.1:9/db"},
        {"postgresql://desk_q:Secret42@[::1/db", "postgresql://(unreadable)"},
    };
    for (const auto& c : cases) {
        StartDir start("[Orvanta]\r\nSERVER_IP_ADDR=" + c.address + "\r\nMINI_PRINT_DRIVER=\r\n");
        platform::ScriptedMessages boxes;
        LogCapture log;
        TestFrame frame;
        ASSERT_TRUE(frame.LoadFrame()) << c.address;
        EXPECT_EQ(frame.windowTitle().toStdString(), platform::StrFormat(res::kMainTitleFormat, c.shown.c_str()));
        bool opened = false;
        for (const std::string& line : log.Lines()) {
            EXPECT_EQ(line.find("Secret42"), std::string::npos) << line;
            opened |= line == "[Orvanta]CKestrimEnv::RDBServerOpen IP(" + c.shown + ") PORT(8907)";
        }
        EXPECT_TRUE(opened) << c.address;
    }
}

TEST(MainFrameStartup, ApplicationEndsWithCodeOneWhenTheAddressIsNotGiven) {
    std::filesystem::remove_all(CStartFolder::PerUserFolder());
    StartDir start("");
    platform::ScriptedMessages boxes;
    COrvantaApp* app = COrvantaApp::Instance();
    ASSERT_NE(app, nullptr);
    // The first start from the menu asks for the address; cancelling keeps the old ending.
    AddressPrompt prompt("file:/typed-then-cancelled.db", false);
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(prompt.Shown(), 1);
    EXPECT_EQ(app->ExitCode(), 1);
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text, res::kMsgEnvUnreadable);
    EXPECT_EQ(PerUserStart::ReadText(std::filesystem::current_path() / CStartFolder::kSettingsFile),
              CStartFolder::GuideText());
    // Without settings in the start folder the program works in the user's own folder.
    EXPECT_EQ(std::string(app->m_szStartDir), CStartFolder::PerUserFolder());
    EXPECT_EQ(std::string(app->m_szStartDir), std::filesystem::current_path().string());
}

TEST(MainFrameStartup, FirstMenuStartAsksForTheAddressAndGoesOnToTheLogin) {
    PerUserStart start;
    ASSERT_EQ(start.Choice().kind, CStartFolder::Kind::Created);
    platform::ScriptedMessages boxes;
    TestFrame frame;
    frame.stubLogin = true;
    frame.userId = "demo";
    AddressPrompt prompt(FixtureAddress(), true);
    ASSERT_TRUE(frame.LoadFrame());
    EXPECT_EQ(prompt.Shown(), 1);
    EXPECT_EQ(prompt.Caption(), res::kServerAddrCaption);
    EXPECT_EQ(prompt.ShownText(), "");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(g_pEnv->m_strServerIp, FixtureAddress());
    // Saved the dialog's way: the key filled in below the guide, the guide's lines kept.
    const std::string settings = start.Settings();
    EXPECT_NE(settings.find("SERVER_IP_ADDR=" + FixtureAddress()), std::string::npos) << settings;
    EXPECT_EQ(settings.rfind(std::string(CStartFolder::GuideText()).substr(0, 40), 0), 0u) << settings;
    EXPECT_NE(PerUserStart::ReadText(std::filesystem::path(start.Choice().folder) / "Env/zolt.INI").find(FixtureAddress()),
              std::string::npos);
    frame.show();
    ASSERT_TRUE(QTest::qWaitFor([&frame] { return frame.loginRuns == 1; }, 5000));
    EXPECT_EQ(frame.exitCode, -1);

    // The next start finds the address and asks nothing.
    TestFrame again;
    again.stubLogin = true;
    again.userId = "demo";
    AddressPrompt none("file:/not-asked.db", true);
    ASSERT_TRUE(again.LoadFrame());
    QTest::qWait(50);
    EXPECT_EQ(none.Shown(), 0);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(MainFrameTest, TitleNamesTheServerAndTheMenuIsComplete) {
    StartAs("demo", "");
    EXPECT_EQ(frame_.windowTitle().toStdString(), platform::StrFormat(res::kMainTitleFormat, FixtureAddress().c_str()));
    struct Item {
        int id;
        const char* text;
    };
    const Item items[] = {{ID_MENU_CALLBACK_QUERY, res::kMenuCallbackList}, {ID_MENU_DENY_QUERY, res::kMenuDenyList},
                          {ID_APP_EXIT, res::kMenuExit},          {ID_MENU_USER_AGENT, res::kMenuUserAgent},
                          {ID_MENU_CALLBACK_DIST, res::kMenuDistStatus}, {ID_VIEW_TOOLBAR, res::kMenuToolBar},
                          {ID_VIEW_STATUS_BAR, res::kMenuStatusBar},     {ID_WINDOW_CASCADE, res::kMenuCascade},
                          {ID_WINDOW_TILE_HORZ, res::kMenuTile},         {ID_WINDOW_ARRANGE, res::kMenuArrange},
                          {ID_APP_ABOUT, res::kMenuAbout}};
    for (const Item& item : items) {
        ASSERT_NE(frame_.GetCommand(item.id), nullptr) << item.id;
        EXPECT_EQ(frame_.GetCommand(item.id)->text().toStdString(), item.text) << item.id;
    }
    QStringList menus;
    for (QAction* menu : frame_.menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{QString::fromUtf8(res::kMenuFile), QString::fromUtf8(res::kMenuCallbackDist),
                                  QString::fromUtf8(res::kMenuView), QString::fromUtf8(res::kMenuWindow),
                                  QString::fromUtf8(res::kMenuHelp)}));
    // Tool bar: the two views, a separator, exit; prompts and tips from the string table.
    QList<QAction*> tools = frame_.ToolBar()->actions();
    ASSERT_EQ(tools.size(), 4);
    EXPECT_EQ(tools[0], frame_.GetCommand(ID_MENU_CALLBACK_QUERY));
    EXPECT_EQ(tools[1], frame_.GetCommand(ID_MENU_DENY_QUERY));
    EXPECT_TRUE(tools[2]->isSeparator());
    EXPECT_EQ(tools[3], frame_.GetCommand(ID_APP_EXIT));
    EXPECT_EQ(tools[0]->statusTip().toStdString(), res::kPromptCallbackList);
    EXPECT_EQ(tools[0]->toolTip().toStdString(), res::kTipCallbackList);
    EXPECT_EQ(tools[1]->statusTip().toStdString(), res::kPromptDenyList);
    EXPECT_EQ(tools[1]->toolTip().toStdString(), res::kTipDenyList);
    // Idle prompt whenever no other prompt shows.
    EXPECT_EQ(frame_.statusBar()->currentMessage().toStdString(), res::kIdlePrompt);
    frame_.statusBar()->showMessage(QStringLiteral("x"));
    frame_.statusBar()->clearMessage();
    EXPECT_EQ(frame_.statusBar()->currentMessage().toStdString(), res::kIdlePrompt);
}

TEST_F(MainFrameTest, UserGetsEveryCommand) {
    StartAs("demo", "");
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    EXPECT_TRUE(Enabled(frame_, ID_MENU_DENY_QUERY));
    EXPECT_TRUE(Enabled(frame_, ID_MENU_USER_AGENT));
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_DIST));
}

TEST_F(MainFrameTest, AgentLoginThroughTheDialogLeavesOnlyTheCallbackView) {
    std::string loginId = FixtureAgent("1234") + "@demo";
    WhenModal<CDlgLogin>([&](CDlgLogin* dialog) {
        dialog->m_editLoginId->setText(QString::fromStdString(loginId));
        dialog->m_editPassword->setText(QStringLiteral("1234"));
        QTest::mouseClick(dialog->m_btnLogin, Qt::LeftButton);
    });
    ASSERT_TRUE(frame_.LoadFrame());
    frame_.show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return frame_.loginRuns == 1; }, 5000));
    EXPECT_EQ(frame_.exitCode, -1);
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_DENY_QUERY));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_USER_AGENT));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_CALLBACK_DIST));
    // For the whole run: opening and closing the callback view changes nothing of that.
    frame_.GetCommand(ID_MENU_CALLBACK_QUERY)->trigger();
    CloseAll();
    EXPECT_FALSE(Enabled(frame_, ID_MENU_DENY_QUERY));
    frame_.OnMenuDenyQuery();
    EXPECT_EQ(Children(), 0);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MainFrameTest, CancelledLoginEndsTheProgramSilently) {
    StartAs("", "");
    EXPECT_EQ(frame_.exitCode, 1);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MainFrameTest, OnlyAnnouncementServicesKeepTheCallbackViewClosed) {
    StartAs("only3", "");
    EXPECT_FALSE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    frame_.OnMenuCallbackQuery();
    EXPECT_EQ(Children(), 0);
    EXPECT_TRUE(Enabled(frame_, ID_MENU_DENY_QUERY));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_USER_AGENT));
}

TEST_F(MainFrameTest, DistributionTwoDisablesTheAdministration) {
    StartAs("dist2", "");
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_USER_AGENT));
    EXPECT_FALSE(Enabled(frame_, ID_MENU_CALLBACK_DIST));
}

TEST_F(MainFrameTest, EachViewOpensOnceAndAgainAfterItsWindowCloses) {
    StartAs("demo", "");
    struct Case {
        int command;
        void (CMainFrame::*handler)();
        const char* title;
        const char* className;
    };
    for (const Case& c :
         {Case{ID_MENU_CALLBACK_QUERY, &CMainFrame::OnMenuCallbackQuery, res::kTitleCallbackView, "CCallCheckView"},
          Case{ID_MENU_DENY_QUERY, &CMainFrame::OnMenuDenyQuery, res::kTitleDenyView, "CDenyView"}}) {
        SCOPED_TRACE(c.className);
        frame_.GetCommand(c.command)->trigger();
        ASSERT_EQ(Children(), 1);
        auto* child = qobject_cast<CChildFrame*>(frame_.MdiClient()->subWindowList()[0]);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->GetActiveView()->inherits(c.className));
        EXPECT_EQ(child->windowTitle().toStdString(), c.title);
        EXPECT_EQ(frame_.windowTitle().toStdString(),
                  platform::StrFormat(res::kMainTitleFormat, FixtureAddress().c_str()) + " - " + c.title);
        // The frame fits the form exactly.
        EXPECT_EQ(child->GetActiveView()->size(), child->GetActiveView()->FormSize());
        // Maximized, the document title shows once, in brackets.
        child->showMaximized();
        EXPECT_EQ(frame_.windowTitle().toStdString(),
                  platform::StrFormat(res::kMainTitleFormat, FixtureAddress().c_str()) + " - [" + c.title + "]");
        child->showNormal();
        EXPECT_EQ(frame_.windowTitle().toStdString(),
                  platform::StrFormat(res::kMainTitleFormat, FixtureAddress().c_str()) + " - " + c.title);
        EXPECT_FALSE(Enabled(frame_, c.command));
        // Choosing it again while the view is open does nothing.
        (frame_.*c.handler)();
        EXPECT_EQ(Children(), 1);

        child->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Children(), 0);
        EXPECT_TRUE(Enabled(frame_, c.command));
        frame_.GetCommand(c.command)->trigger();
        EXPECT_EQ(Children(), 1);
        CloseAll();
    }
}

TEST_F(MainFrameTest, CloseButtonsOfTheViewsCloseTheirWindows) {
    StartAs("demo", "");
    frame_.GetCommand(ID_MENU_CALLBACK_QUERY)->trigger();
    frame_.GetCommand(ID_MENU_DENY_QUERY)->trigger();
    ASSERT_EQ(Children(), 2);
    for (QMdiSubWindow* window : frame_.MdiClient()->subWindowList()) {
        auto* child = qobject_cast<CChildFrame*>(window);
        if (auto* view = qobject_cast<CCallCheckView*>(child->GetActiveView())) {
            view->m_editAlarmCount->setText(QStringLiteral("7"));
            QTest::mouseClick(view->m_btn[CCallCheckView::BTN_CLOSE], Qt::LeftButton);
        } else if (auto* deny = qobject_cast<CDenyView*>(child->GetActiveView())) {
            QTest::mouseClick(deny->m_btnClose, Qt::LeftButton);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Children(), 0);
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    EXPECT_TRUE(Enabled(frame_, ID_MENU_DENY_QUERY));
    // The threshold typed before closing is shown by the next view.
    frame_.GetCommand(ID_MENU_CALLBACK_QUERY)->trigger();
    auto* child = qobject_cast<CChildFrame*>(frame_.MdiClient()->subWindowList()[0]);
    auto* view = qobject_cast<CCallCheckView*>(child->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_editAlarmCount->text(), QStringLiteral("7"));
    EXPECT_EQ(view->m_nAlarmCount, 7);
}

TEST_F(MainFrameTest, AdministrationCommandsRunTheirDialogsModally) {
    StartAs("demo", "");
    bool agentModal = false;
    WhenModal<CDlgUserAgent>([&](CDlgUserAgent* dialog) {
        agentModal = dialog->isModal() && dialog->isVisible();
        dialog->reject();
    });
    frame_.GetCommand(ID_MENU_USER_AGENT)->trigger();
    EXPECT_TRUE(agentModal);
    bool distModal = false;
    WhenModal<CDlgQueryCallbackDist>([&](CDlgQueryCallbackDist* dialog) {
        distModal = dialog->isModal() && dialog->isVisible();
        dialog->reject();
    });
    frame_.GetCommand(ID_MENU_CALLBACK_DIST)->trigger();
    EXPECT_TRUE(distModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainFrameTest, NoToTheQuitQuestionKeepsEveryWindow) {
    StartAs("demo", "");
    frame_.GetCommand(ID_MENU_CALLBACK_QUERY)->trigger();
    frame_.GetCommand(ID_MENU_DENY_QUERY)->trigger();
    boxes_.Answer(platform::IDNO);
    boxes_.Answer(platform::IDNO);
    frame_.GetCommand(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame_.close());
    EXPECT_TRUE(frame_.isVisible());
    EXPECT_EQ(Children(), 2);
    EXPECT_FALSE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    for (const auto& box : boxes_.Shown()) {
        EXPECT_EQ(box.text, res::kMsgQuit);
        EXPECT_EQ(box.caption, res::kTitleConfirm);
        EXPECT_EQ(box.type & platform::MB_TYPEMASK, platform::MB_YESNO);
        EXPECT_EQ(box.owner, static_cast<const QWidget*>(&frame_));
    }
    boxes_.Answer(platform::IDYES);
    EXPECT_TRUE(frame_.close());
    EXPECT_FALSE(frame_.isVisible());
}

}  // namespace

namespace {

TEST_F(MainFrameTest, DefaultViewOpensAFileFromTheFirstTemplate) {
    StartAs("demo", "");
    TempDir dir;
    std::string path = dir.File("notes.txt");
    std::ofstream(path) << "ignored";
    CDocTemplate* first = COrvantaApp::Instance()->GetDocTemplate(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->OpenDocumentFile(&frame_, QString::fromStdString(path)), nullptr);
    ASSERT_EQ(Children(), 1);
    CChildFrame* child = frame_.GetActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->GetActiveView()->inherits("COrvantaView"));
    EXPECT_EQ(child->windowTitle(), QStringLiteral("notes.txt"));
    // Shrunk to its form, never grown.
    EXPECT_EQ(child->GetActiveView()->size(), child->GetActiveView()->FormSize());
    // Not one of the two working views: their commands stay as they were.
    EXPECT_TRUE(Enabled(frame_, ID_MENU_CALLBACK_QUERY));
    EXPECT_TRUE(Enabled(frame_, ID_MENU_DENY_QUERY));
    // Saving the opened file (Ctrl+S) has nothing to write and must not empty it.
    frame_.GetCommand(ID_FILE_SAVE)->trigger();
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ignored");
}

TEST(MainFrameLifetime, FrameDestroyedWithItsViewsOpen) {
    StartDir start(FixtureIni());
    platform::ScriptedMessages boxes;
    auto* frame = new TestFrame;
    frame->stubLogin = true;
    frame->userId = "demo";
    ASSERT_TRUE(frame->LoadFrame());
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([frame] { return frame->loginRuns == 1; }, 5000));
    frame->GetCommand(ID_MENU_CALLBACK_QUERY)->trigger();
    frame->GetCommand(ID_MENU_DENY_QUERY)->trigger();
    delete frame;
    EXPECT_EQ(CMainFrame::GetMainFrame(), nullptr);
}

}  // namespace
