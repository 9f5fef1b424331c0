/*
 * Builds the non-modal About dialog: a sunken panel holds the program icon, three title labels,
 * two clickable link labels and a red warning text, with an OK button below that only hides the
 * dialog. Every size starts as a design pixel value passed through Scaled, so the dialog grows
 * with the desktop font. Releasing the left button on a link label reaches eventFilter, which
 * calls Label1Click or Label2Click, and both open their target through the Dialogs object given to
 * the constructor. ProgramIcon renders the embedded SVG at any requested size.
 */
#include "app/Unit2.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>

#include "Version.h"
#include "app/Dialogs.h"
#include "app/Widgets.h"

#ifndef ULMARO_HOME_PAGE
// Both addresses can be replaced by defining these macros at build time; the defaults apply only
// when they are undefined.
#define ULMARO_HOME_PAGE "https://ulmaro.example.org/"
#endif
#ifndef ULMARO_CONTACT
#define ULMARO_CONTACT "contact@ulmaro.example.org"
#endif

QString TAboutBox::HomePage() { return QStringLiteral(ULMARO_HOME_PAGE); }
QString TAboutBox::Contact() { return QStringLiteral(ULMARO_CONTACT); }

static void LoadResources() {
  // The resources live in a static library; the linker keeps them only
  // when something refers to them.
  Q_INIT_RESOURCE(resources);
}

// The function-local static runs LoadResources once, on the first call, before the resource path
// below is read.
QPixmap ProgramIcon(int size) {
  // Drawn from the same SVG that is installed into the icon theme.
  static const bool loaded = (LoadResources(), true);
  (void)loaded;
  QPixmap pm(size, size);
  // Filling with transparent first keeps any area the SVG leaves uncovered clear instead of
  // holding uninitialised pixels.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // With no target rectangle, the renderer scales the SVG to the whole pixmap, so one source
  // serves every size.
  QSvgRenderer(QStringLiteral(":/ulmaro.svg")).render(&p);
  return pm;
}

TAboutBox::TAboutBox(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于"));
  // Not modal, so the main window stays usable while the box is open.
  setModal(false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(1);
  outer->addWidget(Panel1, 1);

  auto* grid = new QGridLayout(Panel1);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setVerticalSpacing(2);
  a = new QLabel(Panel1);
  a->setObjectName(QStringLiteral("a"));
  // Design size 49 at a 14 px font height; at a 21 px height the icon becomes 74 px.
  const int icon = Scaled(this, 49);
  a->setFixedSize(icon, icon);
  a->setPixmap(ProgramIcon(icon));
  a->setScaledContents(true);
  ProductName = new QLabel(QStringLiteral("Ulmaro文件批量改名器　 "), Panel1);
  Version = new QLabel(QStringLiteral("Version  " ULMARO_VERSION_SHORT "  测试版　"), Panel1);
  Copyright = new QLabel(QStringLiteral("文件与目录批量改名工具"), Panel1);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(ProductName);
  titles->addWidget(Version);
  titles->addWidget(Copyright);
  // The icon sits in column 0 and the three titles span columns 1 and 2, the same columns used by
  // the link rows below.
  grid->addWidget(a, 0, 0, Qt::AlignTop);
  grid->addLayout(titles, 0, 1, 1, 2);

  Label3 = new QLabel(QStringLiteral("博客： "), Panel1);
  Label1 = new QLabel(HomePage() + QStringLiteral("　"), Panel1);
  Label4 = new QLabel(QStringLiteral("Email："), Panel1);
  Label2 = new QLabel(Contact() + QStringLiteral("　"), Panel1);
  for (QLabel* link : {Label1, Label2}) {
    SetTextStyle(link, Qt::blue);
    link->setCursor(Qt::PointingHandCursor);
    // The labels only display text, so clicks on them are caught by this dialog's eventFilter.
    link->installEventFilter(this);
  }
  grid->addWidget(Label3, 1, 0, Qt::AlignRight);
  grid->addWidget(Label1, 1, 1, 1, 2);
  grid->addWidget(Label4, 2, 0, Qt::AlignRight);
  grid->addWidget(Label2, 2, 1, 1, 2);

  Comments = new QLabel(
      QStringLiteral("测试版本，请在使用前，先备份，以免发生意外。本工具仅供学习使用，一切后果由使用人负责！"),
      Panel1);
  Comments->setWordWrap(true);
  QFont f = Comments->font();  // the desktop's size, the design's face first
  f.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
  Comments->setFont(f);
  SetTextStyle(Comments, Qt::red);
  grid->addWidget(Comments, 3, 0, 1, 3);

  OKButton = new QPushButton(QStringLiteral("确定"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  outer->addWidget(OKButton, 0, Qt::AlignHCenter);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
  // Screen readers get the same text that is displayed.
  for (QLabel* l : {ProductName, Version, Copyright, Label3, Label1, Label4, Label2, Comments})
    l->setAccessibleName(l->text());
  // The design's size, grown with the desktop's font so nothing overlaps or is cut.
  Comments->setMinimumWidth(Scaled(this, 298) - 2 * 8 - 2 * 8);
  // expandedTo keeps the scaled design size unless the content needs more, and the fixed size
  // stops the user from resizing.
  setFixedSize(QSize(Scaled(this, 298), Scaled(this, 213)).expandedTo(sizeHint()));
}

// Runs on every show, so the box is centred on the primary screen each time it reappears; with no
// screen it keeps its position.
void TAboutBox::showEvent(QShowEvent* e) {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  QDialog::showEvent(e);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == Label1) Label1Click();
    if (watched == Label2) Label2Click();
  }
  // The event is passed on, so the labels still receive their own mouse handling.
  return QDialog::eventFilter(watched, e);
}

// Hiding keeps the dialog and its widgets alive, unlike deletion.
void TAboutBox::OKButtonClick() { hide(); }

void TAboutBox::Label1Click() { dialogs_.OpenUrl(QUrl(HomePage())); }

// The mailto: prefix lets the plain address open as a mail link.
void TAboutBox::Label2Click() { dialogs_.OpenUrl(QUrl(QStringLiteral("mailto:") + Contact())); }
