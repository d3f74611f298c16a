// The page control's rules as tables: which tabs are offered and where the tab bar goes.
#include "window/PageRules.h"

#include <QtTest>

using namespace page_rules;
using P = DisplayPage;
// These registrations let the data tables below carry Offered and an optional page as column types
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(page_rules::Offered)
Q_DECLARE_METATYPE(std::optional<DisplayPage>)

class PageRulesTest : public QObject {
    Q_OBJECT
private slots:
    void offered_data();
    void offered();
    void afterTabsChange_data();
    void afterTabsChange();
};

void PageRulesTest::offered_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<Access>("access");
    QTest::addColumn<Offered>("tabs");
    QTest::addColumn<std::optional<DisplayPage>>("page");
    // Without a detector only the first tab is offered and no page is chosen, for both access
    // levels shown here.
    QTest::newRow("no detector") << false << Access::Installer << Offered{true, false, false, false}
                                 << std::optional<DisplayPage>();
    // Installers get three tabs and developers all four; on a live link, installers land on Range
    // and developers on Params.
    QTest::newRow("installer") << true << Access::Installer << Offered{true, true, true, false}
                               << std::optional<DisplayPage>(P::Range);
    QTest::newRow("developer") << true << Access::Developer << Offered{true, true, true, true}
                               << std::optional<DisplayPage>(P::Params);
    QTest::newRow("developer, no detector")
        << false << Access::Developer << Offered{true, false, false, false}
        << std::optional<DisplayPage>();
}

void PageRulesTest::offered() {
    QFETCH(bool, connected);
    QFETCH(Access, access);
    QFETCH(Offered, tabs);
    QFETCH(std::optional<DisplayPage>, page);
    QCOMPARE(offeredTabs(connected, access), tabs);
    // The row's expected tabs, not the computed ones, feed pageForLinkState, so this check still
    // runs on the intended input if the first comparison fails.
    QCOMPARE(pageForLinkState(tabs, access), page);
}

void PageRulesTest::afterTabsChange_data() {
    QTest::addColumn<Offered>("before");
    QTest::addColumn<Offered>("after");
    QTest::addColumn<DisplayPage>("active");
    QTest::addColumn<DisplayPage>("expected");
    const Offered all{true, true, true, true};
    const Offered aboutOnly{true, false, false, false};
    // An active tab that is still offered is kept. When only the first tab is left, the page falls
    // back to About.
    QTest::newRow("tab stays") << all << Offered{true, true, true, false} << P::Range << P::Range;
    QTest::newRow("link lost") << all << aboutOnly << P::Params << P::About;
    // The Range tab goes while alignment is shown: the tab bar stands where Range stood.
    QTest::newRow("third tab goes") << all << Offered{true, true, false, true} << P::Range
                                    << P::Params;
    // Here Range was the last offered tab, so nothing follows it and the tab before, TuneUp,
    // becomes active.
    QTest::newRow("last tab goes") << Offered{true, true, true, false}
                                   << Offered{true, true, false, false} << P::Range << P::TuneUp;
}

void PageRulesTest::afterTabsChange() {
    QFETCH(Offered, before);
    QFETCH(Offered, after);
    QFETCH(DisplayPage, active);
    QFETCH(DisplayPage, expected);
    QCOMPARE(pageAfterTabsChange(before, after, active), expected);
}

// No widgets are built here, so the test runs under the GUI-less main.
QTEST_GUILESS_MAIN(PageRulesTest)
#include "tst_pagerules.moc"
