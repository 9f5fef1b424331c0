#include "app/Unit2.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include "app/Dialogs.h"

#ifndef ULMARO_HOME_PAGE
#define ULMARO_HOME_PAGE "https://ulmaro.example.org/"
#endif
#ifndef ULMARO_CONTACT
#define ULMARO_CONTACT "contact@ulmaro.example.org"
#endif
#ifndef ULMARO_VERSION_SHORT
#define ULMARO_VERSION_SHORT "1.2"
#endif

QString TAboutBox::HomePage() { return QStringLiteral(ULMARO_HOME_PAGE); }
QString TAboutBox::Contact() { return QStringLiteral(ULMARO_CONTACT); }

QPixmap ProgramIcon(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // A sheet of paper with a folded corner and a rename arrow.
  QPainterPath sheet;
  sheet.moveTo(s * 0.18, s * 0.08);
  sheet.lineTo(s * 0.62, s * 0.08);
  sheet.lineTo(s * 0.82, s * 0.28);
  sheet.lineTo(s * 0.82, s * 0.92);
  sheet.lineTo(s * 0.18, s * 0.92);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), s / 24));
  p.setBrush(QColor(0xf4, 0xf8, 0xfc));
  p.drawPath(sheet);
  p.setBrush(QColor(0xc8, 0xdc, 0xf0));
  QPolygonF fold({QPointF(s * 0.62, s * 0.08), QPointF(s * 0.62, s * 0.28), QPointF(s * 0.82, s * 0.28)});
  p.drawPolygon(fold);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd9, 0x48, 0x1c));
  QPolygonF arrow({QPointF(s * 0.28, s * 0.50), QPointF(s * 0.56, s * 0.50), QPointF(s * 0.56, s * 0.40),
                   QPointF(s * 0.74, s * 0.60), QPointF(s * 0.56, s * 0.80), QPointF(s * 0.56, s * 0.70),
                   QPointF(s * 0.28, s * 0.70)});
  p.drawPolygon(arrow);
  return pm;
}

TAboutBox::TAboutBox(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("关于"));
  setModal(false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(298, 213);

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
  a->setFixedSize(49, 49);
  a->setPixmap(ProgramIcon(49));
  a->setScaledContents(true);
  ProductName = new QLabel(QStringLiteral("Ulmaro文件批量改名器　 "), Panel1);
  Version = new QLabel(QStringLiteral("Version  " ULMARO_VERSION_SHORT "  测试版　"), Panel1);
  Copyright = new QLabel(QStringLiteral("文件与目录批量改名工具"), Panel1);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(ProductName);
  titles->addWidget(Version);
  titles->addWidget(Copyright);
  grid->addWidget(a, 0, 0, Qt::AlignTop);
  grid->addLayout(titles, 0, 1, 1, 2);

  Label3 = new QLabel(QStringLiteral("博客： "), Panel1);
  Label1 = new QLabel(HomePage() + QStringLiteral("　"), Panel1);
  Label4 = new QLabel(QStringLiteral("Email："), Panel1);
  Label2 = new QLabel(Contact() + QStringLiteral("　"), Panel1);
  for (QLabel* link : {Label1, Label2}) {
    link->setStyleSheet(QStringLiteral("color: blue;"));
    link->setCursor(Qt::PointingHandCursor);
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
  QFont f(QStringLiteral("宋体"));
  f.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPixelSize(12);
  Comments->setFont(f);
  Comments->setStyleSheet(QStringLiteral("color: red;"));
  grid->addWidget(Comments, 3, 0, 1, 3);

  OKButton = new QPushButton(QStringLiteral("确定"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  outer->addWidget(OKButton, 0, Qt::AlignHCenter);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
  for (QLabel* l : {ProductName, Version, Copyright, Label3, Label1, Label4, Label2, Comments})
    l->setAccessibleName(l->text());
}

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
  return QDialog::eventFilter(watched, e);
}

void TAboutBox::OKButtonClick() { hide(); }

void TAboutBox::Label1Click() { dialogs_.OpenUrl(QUrl(HomePage())); }

void TAboutBox::Label2Click() { dialogs_.OpenUrl(QUrl(QStringLiteral("mailto:") + Contact())); }
