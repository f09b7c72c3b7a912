// The main window's chart views: the twelve analysis buttons, the display
// style switch, the quick-view menu, zoom, clicking and dragging the picture,
// and the engine's life with the window.
#include <QTabWidget>
#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "MainWindowFixture.h"
#include "chart/ui/PictureWidget.h"
#include "chart/ui/QtSurface.h"
#include "common/IniFile.h"
#include "judgments/TopicFramework.h"

using testsupport::InkedPixels;
using testsupport::MainWindow;
using testsupport::MemoForm;
using testsupport::TempAppDir;
using testsupport::U;

// Qt Test fixture for the main window's chart views; each private slot is one test, run in
// declaration order, with init() run before each test. dir_ is created once for the whole run and
// outlives every window the tests open.
class TestMainChart : public QObject {
    Q_OBJECT
    std::unique_ptr<TempAppDir> dir_;

private slots:
    // The temporary program folder is created before the global objects are set up, and
    // cleanupTestCase undoes both steps in the reverse order.
    void initTestCase() {
        dir_ = std::make_unique<TempAppDir>();
        InitGlobalObjects();
    }
    // Globals are freed while the folder still exists, mirroring initTestCase.
    void cleanupTestCase() {
        FreeGlobalObjects();
        dir_.reset();
    }
    // Each window starts from the defaults, whatever the last one wrote on closing.
    void init() { dir_->write(QStringLiteral("dat/hxinit.ini"), QString()); }

    // After one cast, each button is checked against the topic it stands for. The memo is reset to
    // a known text before every click, so a button that left it untouched fails the header check.
    void everyAnalysisButtonJudgesTheChart() {
        MainWindow m;
        QVERIFY(m.Cast("231142", "221112"));
        for (QToolButton* b : m.w->AnalysisButtons) {
            const int tag = b->property("Tag").toInt();
            // The seeded text cannot start with any topic header, so startsWith below only passes
            // when the click replaced the memo.
            m.w->MeoDec->setPlainText(QStringLiteral("caller's text"));
            b->click();
            QCOMPARE(m.w->AnalysisView, tag);
            const QString memo = m.w->MeoDec->toPlainText();
            // Tag 1 is the line-image analysis, which has no topic index. It is only checked by
            // its heading, then skipped.
            if (tag == 1) {
                QVERIFY(memo.startsWith(U("爻像解析")));
                continue;
            }
            // The button's Tag property maps to a topic index, and that index gives the header the
            // memo must begin with once it is converted by MemoForm.
            const int index = TopicIndexOfTag(tag);
            const std::string& header = TopicHeader(index);
            QVERIFY2(memo.startsWith(MemoForm(header)), qPrintable(b->objectName() + QLatin1Char(' ') + memo.left(40)));
            // Being longer than its header shows that the topic also wrote a body, not just its
            // title.
            QVERIFY2(memo.size() > MemoForm(header).size(), qPrintable(b->objectName()));
            // The memo holds exactly what the topic wrote.
            std::string direct;
            // Running the same topic straight on the engine gives the expected text. The memo must
            // equal it exactly after MemoForm, not merely contain it.
            QVERIFY(::ShowTopic(m.w->ChartEngine.get(), true, index, direct));
            QCOMPARE(memo, MemoForm(direct));
        }
        // Clicking all the buttons on a valid chart must not raise a single message box.
        QVERIFY(m.messages.seen.empty());
    }

    // With no chart cast, every button must show one information box and change nothing.
    // AnalysisView is set to 7 beforehand as a marker, and the memo to "kept", so that any write
    // would show.
    void withoutAChartNothingChanges() {
        MainWindow m;
        for (QToolButton* b : m.w->AnalysisButtons) {
            m.w->MeoDec->setPlainText(QStringLiteral("kept"));
            m.w->AnalysisView = 7;
            // Cleared on each pass so that texts() holds only this click's message, and seen[0]
            // refers to it.
            m.messages.seen.clear();
            b->click();
            QCOMPARE(m.messages.texts(), QStringList{U("请先起一个正确的卦")});
            QCOMPARE(m.messages.seen[0].caption, U("提示"));
            QCOMPARE(m.messages.seen[0].icon, QMessageBox::Information);
            QCOMPARE(m.w->MeoDec->toPlainText(), QStringLiteral("kept"));
            QCOMPARE(m.w->AnalysisView, 7);
        }
    }

    // Checks that the style radio buttons change the engine's cast style, the picture, the
    // chart-text heading, the quick-view menu and the style a re-chart records.
    void displayStyleSwitchRedraws() {
        MainWindow m;
        QVERIFY(m.Cast());
        QVERIFY(m.w->Redt->toPlainText().contains(U("爻像解析")));
        // Each tab is drawn when it is shown.
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        // The picture drawn in style 0 is kept so the style-1 redraw can be shown to differ from
        // it.
        const QImage sixLines = m.w->Img->pixmap().toImage();
        // A real mouse click on radio button 1, so the group's click handler runs as it would for
        // a user.
        QTest::mouseClick(m.w->RdoPanStyleGroup->button(1), Qt::LeftButton);
        QCOMPARE(m.w->PanStyleIndex(), 1);
        QCOMPARE(int(m.w->ChartEngine->Cast().displayStyle), 1);
        QVERIFY(m.w->Img->pixmap().toImage() != sixLines);
        // More than 500 inked pixels rules out a redraw that came out blank.
        QVERIFY(InkedPixels(m.w->Img) > 500);
        m.w->PageMain->setCurrentWidget(m.w->TabChart);
        QVERIFY(m.w->Redt->toPlainText().contains(U("卦像解析")));
        // The quick-view menu is rebuilt along with the text, so its first item follows the style.
        QCOMPARE(m.w->HxMenuFast->actions().first()->text(), U("卦像解析"));
        // The re-chart takes the style from the switch.
        m.w->BtnBuGua->click();
        QCOMPARE(int(CurRecord.cast.displayStyle), 1);
        // Switching back to style 0 restores the line-image heading in the chart text.
        QTest::mouseClick(m.w->RdoPanStyleGroup->button(0), Qt::LeftButton);
        QVERIFY(m.w->Redt->toPlainText().contains(U("爻像解析")));
    }

    // Drawing is deferred per tab. The picture is drawn only when its tab is shown, the text only
    // when the text tab is shown, and an image placed in the picture by other code is not
    // overwritten by a pending draw.
    void aHiddenTabIsDrawnWhenShown() {
        MainWindow m;
        // On the chart-text tab a cast leaves the picture for later.
        QVERIFY(m.Cast("111113", "111112"));
        // QPixmap copies share a cacheKey, so an unchanged key after the second cast proves no new
        // pixmap was set while the picture tab was hidden.
        const qint64 before = m.w->Img->pixmap().cacheKey();
        QVERIFY(m.Cast("222224", "222221"));
        QCOMPARE(m.w->Img->pixmap().cacheKey(), before);
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        const QImage shown = m.w->Img->pixmap().toImage();
        // The surface's image is premultiplied ARGB, and QImage equality also compares formats, so
        // the label's image is converted before comparing pixels.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), m.w->PictureSurface()->Image());
        QVERIFY(InkedPixels(m.w->Img) > 500);

        // On the picture tab the chart text waits: what the text tab then
        // shows is the text of the last cast, not of the one before.
        QVERIFY(m.Cast("333333", "222222"));
        // On the picture tab the cast redraws the picture at once.
        QVERIFY(m.w->Img->pixmap().toImage() != shown);
        m.w->PageMain->setCurrentWidget(m.w->TabChart);
        // The text expected on the text tab is the engine's text for the last cast, taken after
        // the tab is shown.
        std::string expected = m.w->ChartEngine->ChartText().PlainText();
        QCOMPARE(m.w->Redt->toPlainText(), MemoForm(expected));

        // Taking the picture from the menus while its tab is hidden draws it first.
        QVERIFY(m.Cast("111111", "111111"));
        // DrawPendingPicture brings the hidden picture up to date without switching tabs, as the
        // menu commands need a current picture.
        m.w->DrawPendingPicture();
        QCOMPARE(m.w->Img->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 m.w->PictureSurface()->Image());

        // An image put into the picture after a cast (a new case's blank) is
        // not replaced by that cast's picture when the tab is shown.
        QVERIFY(m.Cast("444444", "111111"));
        // A same-size white pixmap is set after the cast. Matching its cacheKey once the tab is
        // shown proves that the pending picture did not replace it.
        QPixmap white(m.w->Img->size());
        white.fill(Qt::white);
        m.w->Img->setPixmap(white);
        // The chart text is cleared too, and the text tab must stay empty rather than filling in
        // the pending text.
        m.w->Redt->clear();
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QCOMPARE(m.w->Img->pixmap().cacheKey(), white.cacheKey());
        m.w->PageMain->setCurrentWidget(m.w->TabChart);
        QVERIFY(m.w->Redt->toPlainText().isEmpty());
    }

    // The quick-view menu has six items in either style, and only the first item's caption changes
    // between style 0 and style 1.
    void quickViewMenuFollowsTheStyle() {
        MainWindow m;
        QStringList items;
        for (QAction* a : m.w->HxMenuFast->actions()) items << a->text();
        QCOMPARE(items, U("爻像解析 易经卦爻辞(原文) 易经卦爻辞(白话) 六十四金钱课 卦象解说 六爻古断").split(' '));
        // The menu is enabled even before any chart is cast.
        QVERIFY(m.w->HxMenuFast->menuAction()->isEnabled());
        // Setting the index and then calling the click handler directly stands in for a user click
        // on the style switch.
        m.w->SetPanStyleIndex(1);
        m.w->RdoPanStyleClick();
        QCOMPARE(m.w->HxMenuFast->actions().size(), 6);
        QCOMPARE(m.w->HxMenuFast->actions().first()->text(), U("卦像解析"));
    }

    // Choosing a heading in the quick-view menu puts the text cursor at that heading's first
    // character, with nothing selected. A heading that is not in the text leaves the cursor where
    // it was.
    void quickViewScrollsToAHeading() {
        MainWindow m;
        QVERIFY(m.Cast());
        const QString text = m.w->Redt->toPlainText();
        const QString heading = U("爻像解析");
        const int at = text.indexOf(heading);
        // at must be above 0, so that moving the cursor to the heading cannot be mistaken for a
        // cursor that never left the start.
        QVERIFY2(at > 0, qPrintable(text.left(300)));
        QAction* item = nullptr;
        for (QAction* a : m.w->HxMenuFast->actions())
            if (a->text() == heading) item = a;
        QVERIFY(item);
        item->trigger();
        QCOMPARE(m.w->Redt->textCursor().position(), at);
        QVERIFY(!m.w->Redt->textCursor().hasSelection());
        // A heading missing from the text changes nothing.
        QTextCursor c = m.w->Redt->textCursor();
        // The cursor is parked at 3, a position no heading starts at, so a failed QuickView is
        // seen to leave it there and to return false.
        c.setPosition(3);
        m.w->Redt->setTextCursor(c);
        QVERIFY(!m.w->QuickView(U("没有这个标题")));
        QCOMPARE(m.w->Redt->textCursor().position(), 3);
    }

    // Zoom changes the picture font by one point per step and stops at the limits of 5 and 35.
    // With no chart, the zoom actions are enabled but do nothing.
    void zoomStaysWithinItsLimits() {
        MainWindow m;
        QAction* in = m.w->Action(QStringLiteral("mnuZoomIn"));
        QAction* out = m.w->Action(QStringLiteral("mnuZoomOut"));
        QVERIFY(in && in->isEnabled() && out && out->isEnabled());
        const float start = m.w->ChartEngine->PictureFontSize();
        in->trigger();  // no chart: nothing
        QCOMPARE(m.w->ChartEngine->PictureFontSize(), start);

        QVERIFY(m.Cast());
        // The width before zooming. Zooming in must widen the label, and its width must match the
        // surface image it shows.
        const int width = m.w->Img->width();
        in->trigger();
        QCOMPARE(m.w->ChartEngine->PictureFontSize(), start + 1);
        QVERIFY(m.w->Img->width() > width);
        QCOMPARE(m.w->Img->width(), m.w->PictureSurface()->Image().width());

        struct Case {
            float from;
            int step;
            float to;
        };
        // Each case sets a size and zooms one step. For example, 34 plus 1 gives 35 and 35 plus 1
        // stays 35; 6 minus 1 gives 5 and 5 minus 1 stays 5. Both ends of the range are therefore
        // clamped.
        for (const Case& c : {Case{34, +1, 35}, Case{35, +1, 35}, Case{6, -1, 5}, Case{5, -1, 5}}) {
            QVERIFY(m.w->ChartEngine->SetPictureFontSize(c.from));
            m.w->ZoomChart(c.step);
            QCOMPARE(m.w->ChartEngine->PictureFontSize(), c.to);
        }
    }

    // The picture size is read from [Img] size in hxinit.ini when the window is created, and
    // written back when it is destroyed. Here 20 plus one zoom step stores 21 once the window's
    // scope ends.
    void pictureSizeComesAndGoesWithTheSettings() {
        dir_->write(QStringLiteral("dat/hxinit.ini"), QStringLiteral("[Img]\nsize=20\n"));
        {
            MainWindow m;
            QCOMPARE(m.w->ChartEngine->PictureFontSize(), 20.0f);
            QVERIFY(m.Cast());
            m.w->ZoomChart(+1);
        }
        // ReadFloat's default of 0 would fail the comparison if nothing had been written.
        QCOMPARE(hex::IniFile(hex::AppPath("dat/hxinit.ini")).ReadFloat("Img", "size", 0), 21.0);
    }

    // A picture smaller than its viewport sits centred. A left-button drag moves it by the mouse's
    // offset, a move with no button held does nothing, and a resize centres it again.
    void pictureIsCentredAndDragged() {
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        m.w->resize(1400, 1000);
        QVERIFY(m.Cast());
        m.w->ChartEngine->SetPictureFontSize(6);
        // Size 6 minus one step gives the minimum of 5, the smallest picture, so it fits inside a
        // 1400 by 1000 window.
        m.w->ZoomChart(-1);  // a picture smaller than its box
        // The short wait lets the layout deliver the resize that centres the label.
        QTest::qWait(20);
        const QSize client = m.w->Picture->viewport()->size();
        // Centring uses integer halves of the free space in each direction, which is the same
        // rounding the position comparison needs.
        const QPoint centred((client.width() - m.w->Img->width()) / 2, (client.height() - m.w->Img->height()) / 2);
        QVERIFY(centred.x() > 0 && centred.y() > 0);
        QCOMPARE(m.w->Img->pos(), centred);

        // Press, move 30 right and 20 down (in picture coordinates), release.
        QTest::mousePress(m.w->Img, Qt::LeftButton, {}, QPoint(10, 10));
        // A move event carries the held buttons in its buttons field, while button stays NoButton.
        // Sending it synchronously makes the drag happen before the next check. From (10,10) to
        // (40,30) is an offset of (30,20).
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), m.w->Img->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(m.w->Img, &move);
        QCOMPARE(m.w->Img->pos(), centred + QPoint(30, 20));
        QTest::mouseRelease(m.w->Img, Qt::LeftButton, {}, QPoint(40, 30));
        // After release the same kind of move carries no held button, so the position must stay
        // where the drag left it.
        QMouseEvent after(QEvent::MouseMove, QPointF(80, 80), m.w->Img->mapToGlobal(QPointF(80, 80)), Qt::NoButton,
                          Qt::NoButton, {});
        QApplication::sendEvent(m.w->Img, &after);
        QCOMPARE(m.w->Img->pos(), centred + QPoint(30, 20));

        // A resize centres it again.
        m.w->resize(1300, 950);
        // QTRY_COMPARE polls because the resize reaches the viewport and label through queued
        // events.
        QTRY_COMPARE(m.w->Img->pos(),
                     QPoint((m.w->Picture->viewport()->width() - m.w->Img->width()) / 2,
                            (m.w->Picture->viewport()->height() - m.w->Img->height()) / 2));
    }

    // Clicks on the picture are mapped to the row and column under the mouse, using the geometry
    // the engine reports in Click(). Clicking the same line again clears the selection, so each
    // selecting click below is followed by one that clears it.
    void clicksHitWhatThePictureShows() {
        // 天风姤 moving to 乾为天, with the hidden 寅 of its palace shown.
        dir_->write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nfushen=1\n"));
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QVERIFY(m.Cast("111114", "111111"));
        dir_->write(QStringLiteral("dat/set.ini"), QString());
        QVERIFY(m.w->ChartEngine->Chart().hasHidden);
        // The engine's click geometry supplies the line area, the row pitch and the cell width w,
        // which serve as the unit for every x offset below.
        const TClickHexlore& click = m.w->ChartEngine->Click();
        const int w = click.cellWidth;

        // The bars as the user sees them: the black runs of a row, main then changed.
        const auto barsOfRow = [&](int row) {
            const QImage img = m.w->Img->pixmap().toImage();
            const int y = click.lineArea.top + row * click.pitch + click.pitch / 2;
            QList<QPair<int, int>> runs;
            int start = -1;
            for (int x = 0; x <= img.width(); ++x) {
                const bool black = x < img.width() && qGray(img.pixel(x, y)) < 60;
                if (black && start < 0) start = x;
                if (!black && start >= 0) {
                    if (x - start > w / 2) runs << qMakePair(start, x);
                    start = -1;
                }
            }
            return runs;
        };
        // Clicks at x in the middle of the given row and returns the engine's text for the
        // selected line, which is empty when nothing is selected.
        const auto clickAt = [&](int x, int row) {
            QTest::mouseClick(m.w->Img, Qt::LeftButton, {},
                              QPoint(x, click.lineArea.top + row * click.pitch + click.pitch / 2));
            return QString::fromStdString(m.w->ChartEngine->SelectedLineText());
        };
        const auto top = barsOfRow(0);  // line 6: one bar in each column
        QCOMPARE(top.size(), 2);
        const auto bottom = barsOfRow(5);  // line 1: the main line's two bars, then the changed bar
        QCOMPARE(bottom.size(), 3);

        QVERIFY(clickAt((top[0].first + top[0].second) / 2, 0).startsWith(U("主卦：6爻")));
        // Clicking the same line in the changed column first clears the existing selection, so
        // this click returns empty.
        QVERIFY(clickAt(top[1].first + 2, 0).isEmpty());  // the same line in another column: cleared
        // The changed line's bars and the first character of its label.
        QVERIFY(clickAt(top[1].first + 2, 0).startsWith(U("变卦：6爻")));
        // This second click on the same spot clears the selection again, so the next check starts
        // with nothing selected.
        clickAt(top[1].first + 2, 0);
        QVERIFY(clickAt(top[1].second + w / 3 + w / 2, 0).startsWith(U("变卦：6爻")));
        clickAt(top[1].second + w / 3 + w / 2, 0);
        // The left bar of a broken main line, and its label.
        QVERIFY(clickAt(bottom[0].first + 2, 5).startsWith(U("主卦：1爻")));
        clickAt(bottom[0].first + 2, 5);
        // For the bottom row, the label lies one more cell further right, past the broken line's
        // right bar, at w/3 + w + w/2 beyond it.
        QVERIFY(clickAt(bottom[1].second + w / 3 + w + w / 2, 5).startsWith(U("主卦：1爻")));
        clickAt(bottom[1].second + w / 3 + w + w / 2, 5);
        // The hidden spirit, in front of the main bars.
        QVERIFY(clickAt(bottom[0].first - 3 * w, 4).startsWith(U("伏神：2爻")));
        clickAt(bottom[0].first - 3 * w, 4);
        // The spirit's name is none of the three columns.
        QVERIFY(clickAt(8, 2).isEmpty());
        QVERIFY(!m.w->ChartEngine->Click().selectedLine[3]);
    }

    // For the minimum, a middle and the maximum font size, a long wrapping question must leave the
    // mode button's corner of the picture pixel-identical to the one drawn with a short question,
    // while the table below moves down.
    void aLongQuestionStaysClearOfTheModeButtonAtEveryZoom() {
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QString question;
        for (int i = 0; i < 4; ++i) question += U("今年下半年换工作是否顺利，收入能否提高？");
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        for (const float size : {5.0f, 13.0f, 35.0f}) {
            // Each cast sets the question and the size, then reapplies the panel font before
            // casting. A failed cast returns a null image, which the QVERIFY below catches.
            const auto castWith = [&](const QString& q) {
                m.w->EdtEvent->setText(q);
                m.w->ChartEngine->SetPictureFontSize(size);
                m.w->ChartEngine->Panel().ZoomPanelFont(0);
                if (!m.Cast("111114", "111111")) return QImage();
                return m.w->Img->pixmap().toImage();
            };
            const QImage plain = castWith(U("问财"));
            const QImage wrapped = castWith(question);
            QVERIFY(!plain.isNull() && !wrapped.isNull());
            // The engine keeps the whole question, unshortened.
            QCOMPARE(QString::fromStdString(m.w->ChartEngine->Cast().question), question);
            // The image is saved as an artifact to look at when the comparison fails.
            QVERIFY(wrapped.save(QStringLiteral(HEX_ARTIFACTS_DIR "/picture_question_%1.png").arg(size)));
            // The button and its surroundings look as they do with a short question.
            const IntRect b = m.w->ChartEngine->Click().modeRect;
            // The compared strip runs from 4 pixels left of the button to the right edge of the
            // picture, and from the top to 4 pixels below the button.
            const QRect around(b.left - 4, 0, plain.width() - (b.left - 4), b.bottom + 4);
            QCOMPARE(wrapped.copy(around), plain.copy(around));
            // The question took more lines: the table moved down.
            QVERIFY(m.w->ChartEngine->Click().lineArea.top > 0);
        }
    }

    // A picture larger than its viewport is clamped while it is dragged, so that it always covers
    // the whole viewport. The scroll bars then read the negated position.
    void aDraggedPictureStaysInView() {
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        m.w->resize(1000, 700);
        QVERIFY(m.Cast());
        m.w->ChartEngine->SetPictureFontSize(34);
        // Size 34 plus one step gives the maximum of 35, which overflows a 1000 by 700 window in
        // both directions.
        m.w->ZoomChart(+1);  // a picture larger than its box
        QTest::qWait(20);
        const QSize view = m.w->Picture->viewport()->size();
        QVERIFY(m.w->Img->width() > view.width() && m.w->Img->height() > view.height());
        const auto drag = [&](QPoint by) {
            QTest::mousePress(m.w->Img, Qt::LeftButton, {}, QPoint(100, 100));
            const QPointF to = QPointF(100, 100) + by;
            QMouseEvent move(QEvent::MouseMove, to, m.w->Img->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(m.w->Img, &move);
            QTest::mouseRelease(m.w->Img, Qt::LeftButton, {}, to.toPoint());
        };
        // Oversized drags push against each edge in turn. After (3000,-2000), x is clamped at 0
        // and y at its lowest value. The (-40,-30) drag then leaves x at -40 with y still clamped,
        // so the final (30,20) drag has room to move by its full amount.
        for (const QPoint by : {QPoint(5000, 4000), QPoint(-9000, -9000), QPoint(3000, -2000), QPoint(-40, -30)}) {
            drag(by);
            const QRect shown(m.w->Img->pos(), m.w->Img->size());
            QVERIFY2(shown.contains(QRect(QPoint(0, 0), view)),
                     qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
            // The scroll bars show where it is, and take it back from there.
            QCOMPARE(m.w->Picture->horizontalScrollBar()->value(), -shown.x());
            QCOMPARE(m.w->Picture->verticalScrollBar()->value(), -shown.y());
        }
        // One step back and forth moves it by the step.
        const QPoint before = m.w->Img->pos();
        drag(QPoint(30, 20));
        QCOMPARE(m.w->Img->pos(), before + QPoint(30, 20));
    }

    // Before any cast, a left-button drag over the picture must leave the label where it was.
    void noDragWithoutAChart() {
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        const QPoint before = m.w->Img->pos();
        QTest::mousePress(m.w->Img, Qt::LeftButton, {}, QPoint(1, 1));
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), m.w->Img->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(m.w->Img, &move);
        QCOMPARE(m.w->Img->pos(), before);
        QTest::mouseRelease(m.w->Img, Qt::LeftButton, {}, QPoint(40, 30));
    }

    // Built without the fixture, so the engine's lifetime can be seen. The engine exists only once
    // the window has been shown and its events processed. Closing frees it and clears ChartValid.
    void engineLivesWithTheWindow() {
        TFrmMain w;
        QVERIFY(!w.ChartEngine);
        w.show();
        QApplication::processEvents();
        QVERIFY(w.ChartEngine);
        // The engine takes the font family of the chart-text editor.
        QCOMPARE(w.ChartEngine->FontName(), w.Redt->font().family().toStdString());
        {
            // The recorder answers the closing question with Yes and is scoped to the close, so it
            // does not outlast it.
            testsupport::MessageRecorder yes(QMessageBox::Yes);
            w.close();
        }
        QVERIFY(!w.ChartEngine);
        QVERIFY(!w.ChartValid);
    }
};

QTEST_MAIN(TestMainChart)
#include "test_mainchart.moc"
