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
        id: settingsComponent
        SettingsView {
            width: root.width
            height: root.height
            auth: bench.store
            instruments: ["Bass", "Guitar", "Piano", "Drums", "Voice", "Other"]
        }
    }
    // qmllint enable unqualified

    TestCase {
        id: test
        name: "SettingsView"
        when: windowShown

        property int users: 0

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function signIn(email, displayName, photo) {
            bench.store.signOut();
            users += 1;
            bench.signIn("settings-" + users, email, displayName, photo);
            tryCompare(bench.store, "uid", "settings-" + users);
        }

        function make(width) {
            const page = createTemporaryObject(settingsComponent, root);
            verify(page);
            page.width = width === undefined ? 1280 : width;
            return page;
        }

        function test_aTileChoosesTheInstrumentInTheStore() {
            signIn("ada@example.com", "ada lovelace", null);
            bench.store.updateProfileInstrument("Bass");
            const page = make();
            const bass = findChild(page, "tile_Bass");
            const other = findChild(page, "tile_Other");
            verify(bass.selected);
            mouseMove(bass, 20, 20);
            verify(!bass.lift.lifted);
            compare(bass.lift.offset, 0);
            mouseMove(other, 20, 20);
            tryCompare(other.lift, "offset", -2);
            mouseClick(other);
            compare(bench.store.profileInstrument, "Other");
            verify(other.selected);
            verify(!other.lift.enabled);
            verify(!bass.selected);
            verify(bass.lift.enabled);
            compare(findChild(page, "discIcon").name, "Other");
            compare(findChild(findChild(page, "instrumentMetric"), "metricValue").text, "I play: Other");
            mouseClick(other);
            compare(bench.store.profileInstrument, "Other");
            verify(other.selected);
        }

        function test_theProfileShowsTheStoresAccount() {
            signIn(null, "Mary Ann Evans", null);
            const page = make();
            compare(findChild(page, "displayName").text, "Mary Ann Evans");
            compare(findChild(page, "email").text, "No email");
            compare(findChild(page, "initials").text, "MA");
            signIn("sam@example.com", null, null);
            compare(findChild(page, "displayName").text, "sam@example.com");
            compare(findChild(page, "email").text, "sam@example.com");
            compare(findChild(page, "initials").text, "S");
            signIn("<i>x</i>@example.com", "<b>Ann</b>", null);
            for (const name of ["displayName", "email", "statusLine", "initials"])
                compare(findChild(page, name).textFormat, Text.PlainText, name);
            compare(findChild(page, "displayName").text, "<b>Ann</b>");
        }

        function test_theStatusLineShowsOnlyWhenThereIsOne() {
            signIn("ada@example.com", "Ada", null);
            const page = make();
            const line = findChild(page, "statusLine");
            compare(bench.store.status, "");
            verify(!line.visible);
            bench.store.signIn(); // no identity configuration: a status line
            verify(bench.store.status !== "");
            verify(line.visible);
            compare(line.text, bench.store.status);
        }

        function test_localAndInlinePhotosShowTheInitials_data() {
            return [{
                    "tag": "file",
                    "photo": "file:///etc/hostname"
                }, {
                    "tag": "qrc",
                    "photo": "qrc:/qt-project.org/imports/Brisola/Account/SettingsView.qml"
                }, {
                    "tag": "data",
                    "photo": "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
                }, {
                    "tag": "unparsable",
                    "photo": "http://exa mple.com/p.png"
                }, {
                    "tag": "none",
                    "photo": null
                }];
        }

        function test_localAndInlinePhotosShowTheInitials(data) {
            signIn("ada@example.com", "ada lovelace", data.photo);
            const page = make();
            const avatar = findChild(page, "avatar");
            compare(String(avatar.source), "");
            compare(findChild(avatar, "photo").status, Image.Null);
            verify(findChild(avatar, "fallback").visible);
            compare(findChild(avatar, "initials").text, "AL");
        }

        function test_aServedPhotoReplacesTheInitialsAndAMissingOneKeepsThem() {
            const server = bench.pictureServer();
            signIn("ada@example.com", "ada lovelace", server + "/missing.png");
            let page = make();
            let avatar = findChild(page, "avatar");
            tryCompare(findChild(avatar, "photo"), "status", Image.Error, 10000);
            verify(findChild(avatar, "fallback").visible);
            verify(!avatar.showsPhoto);
            signIn("ada@example.com", "ada lovelace", server + "/photo.png");
            page = make();
            avatar = findChild(page, "avatar");
            tryVerify(() => avatar.showsPhoto, 10000);
            verify(!findChild(avatar, "fallback").visible);
        }

        function test_signOutLeavesNoUser() {
            signIn("ada@example.com", "Ada", null);
            const page = make();
            mouseClick(findChild(page, "signOutButton"));
            compare(bench.store.user, null);
            compare(bench.store.uid, "");
        }

        function test_cardsSitSideBySideOnlyWhenTheyFit() {
            signIn("ada@example.com", "Ada", null);
            const page = make(1280);
            const profile = findChild(page, "profileCard");
            const preference = findChild(page, "preferenceCard");
            const plan = findChild(page, "planCard");
            compare(profile.width, 420);
            compare(preference.x, 442);
            compare(preference.y, 0);
            compare(plan.x, 442);
            page.width = 700;
            compare(profile.width, findChild(page, "cards").width);
            compare(preference.x, 0);
            compare(preference.y, profile.height + 18);
            compare(plan.y, preference.y + preference.height + 18);
        }
    }
}
