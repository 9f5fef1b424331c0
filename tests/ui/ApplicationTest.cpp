// Application-wide settings: window captions and the font. Message boxes
// opened here are closed by a timer before they can wait for input.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "TempDir.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "platform/FileSystem.h"

namespace {

class NoDialogs : public Dialogs {
 public:
  void Message(QWidget*, const QString&) override {}
  void Error(QWidget*, const QString&) override {}
  // Every confirmation is declined.
  bool Ask(QWidget*, const QString&) override { return false; }
  // The open and save choices come back empty.
  std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&,
                                  const QString&) override {
    return {};
  }
  void OpenUrl(const QUrl&) override {}
};

// Runs `open`, which shows a modal message box, and returns that box's
// caption; the box is closed as soon as it shows.
QString CaptionOfBox(const std::function<void()>& open) {
  // Stays empty if no message box ever becomes the active modal widget.
  QString caption;
  // The timer lives on this frame, so it stops and is destroyed on return, before `caption`, which
  // the lambda captures by reference, goes away.
  QTimer timer;
  timer.setInterval(10);
  // The ticks are delivered inside the modal box's own event loop while `open()` is blocked.
  // Without them the call would wait for a click that never comes.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The cast yields null while no box is up yet, or when the modal widget is not a QMessageBox.
    // That tick then does nothing and the next one tries again.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle();
      // Rejecting ends the box's exec loop, which lets `open()` return.
      box->reject();
    }
  });
  timer.start();
  open();
  return caption;
}

// The labels, buttons and boxes on the shown page whose text does not fit.
QStringList CutShort(QWidget* top) {
  // Each entry reads as objectName "text" WxH < needWxneedH, so a failing run shows how far each
  // widget falls short.
  QStringList out;
  // findChildren is recursive, so widgets on every tab page are visited. The visibility check
  // below narrows this to the page on show.
  for (QWidget* w : top->findChildren<QWidget*>()) {
    // Widgets on pages that are not shown are hidden and skipped.
    if (!w->isVisible()) continue;
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QSize need;
    // Labels with word wrap or rich text fail this test and, not being buttons, fall through to
    // `continue`, so they are never measured.
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->textFormat() != Qt::RichText) {
      text = l->text();
      // A cheap one-line measure comes first. Only a label whose text overflows its contents rect
      // is judged again by its full size hint, which counts margins and frame.
      need = QSize(fm.horizontalAdvance(text), fm.height());
      // When the text fits the contents rect, the label is fine and is not reported, even if its
      // size hint is larger.
      if (need.width() > l->contentsRect().width() || need.height() > l->contentsRect().height())
        need = l->sizeHint();
      else
        continue;
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      // A push button needs its text and a little frame; a check box its
      // indicator as well, which its size hint counts exactly.
      need = qobject_cast<QPushButton*>(w) ? QSize(fm.horizontalAdvance(text) + 4, fm.height())
                                           : b->sizeHint();
    } else {
      continue;
    }
    // Buttons and labels without text, such as icon-only ones, have nothing to cut.
    if (text.isEmpty()) continue;
    // Width and height are checked separately: a label 120x14 that needs 100x18 is reported
    // because of its height alone.
    if (w->width() < need.width() || w->height() < need.height())
      out << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                 .arg(w->objectName(), text)
                 .arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height());
  }
  return out;
}

// Fusion's dark palette, as desktop dark themes give it.
QPalette DarkPalette() {
  // Roles not set here keep the values of a default-constructed QPalette.
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
  p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
  p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

// The best contrast any pixel of `w` reaches against the window background:
// what the eye finds of its text.
double ShownContrast(QWidget* w, const QColor& background) {
  // grab() renders the widget with its children, so pixels drawn by child widgets count too.
  const QImage image = w->grab().toImage();
  // Starting at 1 means a widget whose every pixel equals the background yields 1. Every pixel is
  // visited, so a 200x20 label costs 4000 comparisons.
  double best = 1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      best = std::max(best, ContrastRatio(image.pixelColor(x, y), background));
  return best;
}

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Applies the application-wide settings once, before any test builds a window.
    SetUpApplication(*qApp);
    // Settings (presets, the last used) in a folder of these tests alone.
    static TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
  }

  // A window's title must be exactly the program caption, with no display name appended.
  void noNameIsAppendedToCaptions() {
    // The platform appends a display name, when one is set, to every title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TempDir dir;
    NoDialogs dialogs;
    // Built with the real file system, the stub dialogs and a fresh start directory, so nothing
    // from other tests is listed.
    TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.path()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Ulmaro文件工具v1.2测试版"));
  }

  // Uses the real dialogs. Each of the three kinds is opened and closed by CaptionOfBox, and each
  // must carry the program title as its caption.
  void messageBoxesCarryTheApplicationTitle() {
    QtDialogs dialogs;
    QWidget parent;
    const QString title = QStringLiteral("Ulmaro文件批量改名器v1.2测试版");
    QCOMPARE(CaptionOfBox([&] { dialogs.Message(&parent, QStringLiteral("消息")); }), title);
    QCOMPARE(CaptionOfBox([&] { dialogs.Error(&parent, QStringLiteral("错误")); }), title);
    // Ask returns whatever a rejected box means to it; only the caption is checked.
    QCOMPARE(CaptionOfBox([&] { dialogs.Ask(&parent, QStringLiteral("问题")); }), title);
  }

  // Two runs go to the real run chooser: one complete, one already undone. Only the first may be
  // chosen.
  void runListOffersOnlyRunsThatCanBeUndone() {
    ulmaro::RunSummary done, undone;
    done.id = "20261213-070000-000001";
    done.time = "2026-12-13T07:00:00.000001Z";
    done.directory = ulmaro::NativePath("/tmp/照片");
    done.rows = done.renamed = 3;
    done.end = ulmaro::RunEnd::Complete;
    // The copy keeps directory, row counts and end state. Only the id and the link to the run that
    // undid it differ.
    undone = done;
    undone.id = "20261212-070000-000001";
    // Setting undoneBy is what marks this run as undone.
    undone.undoneBy = done.id;
    QtDialogs dialogs;
    QWidget parent;
    // The -1 marks that the list was never found. The compare below then fails instead of passing
    // by chance.
    int listed = -1;
    // Starts true, so the check below passes only if the lambda really read the item's flags.
    bool undoneSelectable = true;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      // A modal widget without a tree, or no modal widget yet, means the chooser has not shown.
      // The tick waits for the next one.
      auto* list = box ? box->findChild<QTreeWidget*>() : nullptr;
      if (!list) return;
      // Stopped first, so later ticks do not click again while the dialog closes.
      timer.stop();
      listed = list->topLevelItemCount();
      // Item 0 is `done`, which is passed first. Column 1 shows its directory, and column 3 of the
      // undone run shows the undone text.
      QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("/tmp/照片"));
      QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("已撤销"));
      undoneSelectable = list->topLevelItem(1)->flags() & Qt::ItemIsSelectable;
      // Selecting the complete run and pressing the undo-selected button should end the dialog
      // with that run's id as the result.
      list->topLevelItem(0)->setSelected(true);
      for (auto* b : box->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("撤销所选")) b->click();
    });
    timer.start();
    // The run list is passed as {done, undone}; the items above are read in that order.
    const auto chosen = dialogs.ChooseRun(&parent, {done, undone});
    QCOMPARE(listed, 2);
    QVERIFY(!undoneSelectable);
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, done.id);
  }

  void fontFollowsTheSystemSizeWithCjkFallback() {
    // The point size must follow the platform's general font, and the family list must carry the
    // two CJK fallback families named below.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont font = QApplication::font();
    QCOMPARE(font.pointSizeF(), system.pointSizeF());
    QVERIFY(font.families().contains(QStringLiteral("WenQuanYi Micro Hei")));
    QVERIFY(font.families().contains(QStringLiteral("Noto Sans CJK SC")));
  }

  // A desktop font half again as large still leaves every label and button
  // room for its text on every page.
  void layoutHoldsAtLargerFonts_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("system size") << 1.0;
    QTest::newRow("1.5 times") << 1.5;
  }
  void layoutHoldsAtLargerFonts() {
    // Each data row builds the window under a different desktop font size.
    QFETCH(double, scale);
    const QFont saved = QApplication::font();
    QFont big = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // For a 10 pt system font, scale 1.5 gives 15 pt.
    big.setPointSizeF(big.pointSizeF() * scale);
    QApplication::setFont(big);
    // Setting up the application again must keep the size just set rather than resetting it to the
    // system size.
    SetUpApplication(*qApp);
    QCOMPARE(QApplication::font().pointSizeF(), big.pointSizeF());

    TempDir dir;
    NoDialogs dialogs;
    // Built after the font change so every widget takes the larger font.
    TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.path()));
    w.show();
    // Waiting for exposure gives the layouts real geometry before anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // When this variable names a folder, a PNG of every page is saved there.
    const QString shots = qEnvironmentVariable("ULMARO_SCREENSHOTS");
    QStringList cut;
    for (int page = 0; page < w.TabbedNotebook1->count(); ++page) {
      w.TabbedNotebook1->setCurrentIndex(page);
      // Lets the layout settle after switching pages, before widgets are measured.
      QApplication::processEvents();
      for (const QString& c : CutShort(&w)) cut << QStringLiteral("page %1: %2").arg(page).arg(c);
      if (page == 2) {
        // The explanation: each of its lines whole on a line of its own,
        // all of them inside the label, and the label clear of 执行.
        const QRect text = w.Label6->contentsRect();
        const QFontMetrics fm = w.Label6->fontMetrics();
        // The explanation label must show five lines, with the numbering and digit-count lines at
        // indexes 1 and 3.
        const QStringList lines = static_cast<ExplanationLabel*>(w.Label6)->shownText().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].startsWith(QStringLiteral("编号：")));
        QVERIFY(lines[3].startsWith(QStringLiteral("位数：")));
        // A line wider than the contents rect would wrap on screen and split that line in two.
        for (const QString& line : lines)
          if (fm.horizontalAdvance(line) > text.width()) cut << QStringLiteral("Label6 wraps ") + line;
        // heightForWidth gives the height the label needs at its present width. Less means lines
        // are cut off at the bottom.
        if (w.Label6->height() < w.Label6->heightForWidth(w.Label6->width()))
          cut << QStringLiteral("Label6 is too low");
        // Both rects are mapped to window coordinates because the label and the button may have
        // different parents.
        const QRect label(w.Label6->mapTo(&w, QPoint()), w.Label6->size());
        const QRect run(w.Button13->mapTo(&w, QPoint()), w.Button13->size());
        if (label.intersects(run)) cut << QStringLiteral("Label6 under 执行");
      }
      if (!shots.isEmpty())
        w.grab().save(QDir(shots).filePath(QStringLiteral("window-%1x-page%2.png").arg(scale).arg(page)));
    }
    // The font is restored before the collected failures are checked, so a failing row does not
    // leave the large font for the tests after it.
    QApplication::setFont(saved);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  // The design's label colours on a light palette; on a dark one shades of
  // the same hues that still stand out, also when the palette changes while
  // the window is open.
  void labelColoursStayReadable() {
    // setStyle below replaces the current style object, so only its name is kept, to create it
    // again at the end.
    QStyle* savedStyle = QApplication::style();
    const QString savedStyleName = savedStyle->name();
    const QPalette saved = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Fusion's own standard palette is used as the light case.
    const QPalette light = QApplication::style()->standardPalette();
    QApplication::setPalette(light);

    TempDir dir;
    NoDialogs dialogs;
    TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.path()));
    // Gives the count label some text; with none it would draw nothing to measure.
    w.Label3->setText(QStringLiteral("12"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The table pairs each label with the text colour it must show on the light palette. The dark
    // palette must show the same hues.
    const std::pair<QWidget*, QColor> design[] = {
        {w.Panel8, QColor("green")},   {w.Panel9, QColor("purple")}, {w.Label1, QColor("blue")},
        {w.Label3, QColor("#800000")}, {w.Label2, QColor("blue")},   {w.Label13, QColor("#000080")},
        {w.Label14, QColor("#800000")}, {w.Label7, QColor("#000080")}, {w.Label6, QColor("#800000")},
        {w.Label11, QColor("#000080")}, {w.Label12, QColor("#800000")}, {w.CheckBox1, QColor(Qt::red)}};
    const QString shots = qEnvironmentVariable("ULMARO_SCREENSHOTS");
    // Light first, then dark, on the same open window, so the labels must follow a palette change
    // while shown.
    for (const bool dark : {false, true}) {
      QApplication::setPalette(dark ? DarkPalette() : light);
      // Contrast is measured against the application palette's Window colour, not each widget's
      // own palette.
      const QColor background = QApplication::palette().color(QPalette::Window);
      for (int page : {0, 2, 1}) {
        w.TabbedNotebook1->setCurrentIndex(page);
        QApplication::processEvents();
        if (!shots.isEmpty())
          w.grab().save(QDir(shots).filePath(
              QStringLiteral("colours-%1-page%2.png").arg(dark ? "dark" : "light").arg(page)));
        for (const auto& [widget, colour] : design) {
          // Only widgets on the shown page are checked. Walking all three pages covers every entry
          // in the table.
          if (!widget->isVisible()) continue;
          // The colour the widget would paint, read from its palette's WindowText role.
          const QColor shown = widget->palette().color(QPalette::WindowText);
          const QString what = widget->objectName() + QLatin1Char(' ') + shown.name();
          if (!dark) {
            // On the light palette the colour must equal the one in the table exactly.
            QCOMPARE(shown, colour);
            continue;
          }
          // On the dark palette the colour must reach 4.5 against the background, keep its hue
          // within 3 degrees, and still reach 4.5 in the rendered pixels, so it is really painted.
          QVERIFY2(ContrastRatio(shown, background) >= 4.5, qPrintable(what));
          QVERIFY2(std::abs(shown.hslHue() - colour.hslHue()) <= 3, qPrintable(what));
          QVERIFY2(ShownContrast(widget, background) >= 4.5, qPrintable(what));
        }
      }
    }
    // Palette and style are put back so later tests see the application as it started.
    QApplication::setPalette(saved);
    QApplication::setStyle(QStyleFactory::create(savedStyleName));
  }

  void startArguments_data() {
    QTest::addColumn<QStringList>("args");
    // The expected action is stored as an int so the table needs no metatype for the enum.
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");
    using A = StartArguments::Action;
    QTest::newRow("none") << QStringList{} << int(A::Run) << QStringList{};
    QTest::newRow("paths") << QStringList{"a", "b/c"} << int(A::Run) << QStringList{"a", "b/c"};
    // A path given before --help is still collected.
    QTest::newRow("help") << QStringList{"x", "--help"} << int(A::Help) << QStringList{"x"};
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << QStringList{};
    // After "--" every argument is a path, even ones that begin with dashes.
    QTest::newRow("after --") << QStringList{"--", "--help", "-x"} << int(A::Run)
                              << QStringList{"--help", "-x"};
    // An unknown option gives Error, and no paths are kept.
    QTest::newRow("unknown") << QStringList{"-x", "a"} << int(A::Error) << QStringList{};
    // A single "-" is treated as a name, not as an option.
    QTest::newRow("lone dash is a name") << QStringList{"-"} << int(A::Run) << QStringList{"-"};
  }
  void startArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QStringList, paths);
    std::vector<std::string> in;
    // The parser takes std::string arguments, so each QString is converted first.
    for (const QString& a : args) in.push_back(a.toStdString());
    const StartArguments out = ParseStartArguments(in);
    // Compared as ints to match the data column's type.
    QCOMPARE(int(out.action), action);
    QStringList got;
    for (const std::string& p : out.paths) got << QString::fromStdString(p);
    QCOMPARE(got, paths);
  }
};

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
