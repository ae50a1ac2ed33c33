import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Account
import Brisola.AccountTesting

Item {
    id: root
    width: 1280
    height: 800

    AccountBench {
        id: bench
    }

    // The component belongs to this test and uses its ids.
    // qmllint disable unqualified
    Component {
        id: pageComponent
        AccountPlanView {
            width: root.width
            height: root.height
            auth: bench.store
            projectCount: 0
            desktop: bench.desktop
        }
    }
    // qmllint enable unqualified

    TestCase {
        id: test
        name: "AccountPlanView"
        when: windowShown

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function test_theCountLineFollowsTheLibrary() {
            const page = createTemporaryObject(pageComponent, root, {
                "projectCount": 1
            });
            const line = findChild(page, "countLine");
            compare(line.text, "1 chart in your Library");
            page.projectCount = 1000;
            compare(line.text, "1000 charts in your Library");
        }

        function test_feedbackOpensAMailNamingTheAccount() {
            bench.signIn("plan-1", "sam@example.com", "Sam Reed", null);
            tryCompare(bench.store, "uid", "plan-1");
            const page = createTemporaryObject(pageComponent, root);
            const before = bench.openedUrls.length;
            mouseClick(findChild(page, "feedbackButton"));
            compare(bench.openedUrls.length, before + 1);
            compare(bench.openedUrls[before], "mailto:" + AccountPlanText.feedbackAddress() + "?subject=Brisola%20feedback&body=Account:%20sam@example.com");
            bench.store.signOut();
            bench.setBrowserOpens(false);
            mouseClick(findChild(page, "feedbackButton"));
            compare(bench.openedUrls.length, before + 2);
            compare(bench.openedUrls[before + 1], "mailto:" + AccountPlanText.feedbackAddress() + "?subject=Brisola%20feedback&body=Account:%20Google%20account");
            bench.setBrowserOpens(true);
        }

        function test_withoutAMailProgramThePageSaysWhereToWrite() {
            const page = createTemporaryObject(pageComponent, root);
            const notice = findChild(page, "feedbackNotice");
            verify(!notice.visible);
            bench.setBrowserOpens(false);
            mouseClick(findChild(page, "feedbackButton"));
            bench.setBrowserOpens(true);
            verify(notice.visible);
            compare(notice.text, "No mail program could be opened on this computer. Write to " + AccountPlanText.feedbackAddress() + " from your mail.");
            mouseClick(findChild(page, "feedbackButton"));
            verify(!notice.visible, "a mail that opens clears the notice");
        }

        function test_aMailProgramThatFailsAfterStartingIsReported() {
            const page = createTemporaryObject(pageComponent, root);
            const notice = findChild(page, "feedbackNotice");
            bench.setOpenersAnswerLater(true);
            mouseClick(findChild(page, "feedbackButton"));
            verify(!notice.visible, "nothing is known before the opener ends");
            bench.answerOpeners(false);
            bench.setOpenersAnswerLater(false);
            tryVerify(() => notice.visible);
            compare(notice.text, "No mail program could be opened on this computer. Write to " + AccountPlanText.feedbackAddress() + " from your mail.");
            compare(notice.readOnly, true);
            compare(notice.selectByMouse, true, "the address can be copied");
        }

        function test_noAddressOpensNothing() {
            const page = createTemporaryObject(pageComponent, root, {
                "feedbackAddress": ""
            });
            const before = bench.openedUrls.length;
            mouseClick(findChild(page, "feedbackButton"));
            compare(bench.openedUrls.length, before);
        }

        function test_aLowWindowScrollsAndAWideOneCentresTheColumn() {
            const page = createTemporaryObject(pageComponent, root);
            page.width = 700;
            page.height = 300;
            verify(page.contentHeight > page.height);
            mouseWheel(page, 350, 150, 0, -240);
            tryVerify(() => page.contentY > 0);
            page.width = 1600;
            const column = findChild(page, "pageColumn");
            compare(column.width, 1080 - 64);
            compare(column.x, (1600 - 1080) / 2 + 32);
            compare(column.y, 32);
        }
    }
}
