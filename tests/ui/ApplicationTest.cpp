// Application-wide settings: window captions and the font. Message boxes
// opened here are closed by a timer before they can wait for input.

#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "TempDir.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "platform/FileSystem.h"

namespace {

class NoDialogs : public Dialogs {
 public:
  void Message(QWidget*, const QString&) override {}
  void Error(QWidget*, const QString&) override {}
  bool Ask(QWidget*, const QString&) override { return false; }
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
  QString caption;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle();
      box->reject();
    }
  });
  timer.start();
  open();
  return caption;
}

// The labels, buttons and boxes on the shown page whose text does not fit.
QStringList CutShort(QWidget* top) {
  QStringList out;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QSize need;
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->textFormat() != Qt::RichText) {
      text = l->text();
      need = QSize(fm.horizontalAdvance(text), fm.height());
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
    if (text.isEmpty()) continue;
    if (w->width() < need.width() || w->height() < need.height())
      out << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                 .arg(w->objectName(), text)
                 .arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height());
  }
  return out;
}

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetUpApplication(*qApp); }

  void noNameIsAppendedToCaptions() {
    // The platform appends a display name, when one is set, to every title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TempDir dir;
    NoDialogs dialogs;
    TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.path()));
    QCOMPARE(w.windowTitle(), QStringLiteral("Ulmaro文件工具v1.2测试版"));
  }

  void messageBoxesCarryTheApplicationTitle() {
    QtDialogs dialogs;
    QWidget parent;
    const QString title = QStringLiteral("Ulmaro文件批量改名器v1.2测试版");
    QCOMPARE(CaptionOfBox([&] { dialogs.Message(&parent, QStringLiteral("消息")); }), title);
    QCOMPARE(CaptionOfBox([&] { dialogs.Error(&parent, QStringLiteral("错误")); }), title);
    QCOMPARE(CaptionOfBox([&] { dialogs.Ask(&parent, QStringLiteral("问题")); }), title);
  }

  void fontFollowsTheSystemSizeWithCjkFallback() {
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
    QFETCH(double, scale);
    const QFont saved = QApplication::font();
    QFont big = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    big.setPointSizeF(big.pointSizeF() * scale);
    QApplication::setFont(big);
    SetUpApplication(*qApp);
    QCOMPARE(QApplication::font().pointSizeF(), big.pointSizeF());

    TempDir dir;
    NoDialogs dialogs;
    TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.path()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString shots = qEnvironmentVariable("ULMARO_SCREENSHOTS");
    QStringList cut;
    for (int page = 0; page < w.TabbedNotebook1->count(); ++page) {
      w.TabbedNotebook1->setCurrentIndex(page);
      QApplication::processEvents();
      for (const QString& c : CutShort(&w)) cut << QStringLiteral("page %1: %2").arg(page).arg(c);
      if (!shots.isEmpty())
        w.grab().save(QDir(shots).filePath(QStringLiteral("window-%1x-page%2.png").arg(scale).arg(page)));
    }
    QApplication::setFont(saved);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  void startArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");
    using A = StartArguments::Action;
    QTest::newRow("none") << QStringList{} << int(A::Run) << QStringList{};
    QTest::newRow("paths") << QStringList{"a", "b/c"} << int(A::Run) << QStringList{"a", "b/c"};
    QTest::newRow("help") << QStringList{"x", "--help"} << int(A::Help) << QStringList{"x"};
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << QStringList{};
    QTest::newRow("after --") << QStringList{"--", "--help", "-x"} << int(A::Run)
                              << QStringList{"--help", "-x"};
    QTest::newRow("unknown") << QStringList{"-x", "a"} << int(A::Error) << QStringList{};
    QTest::newRow("lone dash is a name") << QStringList{"-"} << int(A::Run) << QStringList{"-"};
  }
  void startArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QStringList, paths);
    std::vector<std::string> in;
    for (const QString& a : args) in.push_back(a.toStdString());
    const StartArguments out = ParseStartArguments(in);
    QCOMPARE(int(out.action), action);
    QStringList got;
    for (const std::string& p : out.paths) got << QString::fromStdString(p);
    QCOMPARE(got, paths);
  }
};

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
