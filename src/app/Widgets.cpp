#include "app/Widgets.h"

#include <QBoxLayout>
#include <QToolButton>

#include <algorithm>

#include "text/IntegerText.h"

void SetTextStyle(QWidget* w, const QColor& color, bool bold) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::ButtonText, color);
  p.setColor(QPalette::Text, color);
  w->setPalette(p);
  if (bold) SetBold(w);
}

void SetBold(QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

LabeledEdit::LabeledEdit(const QString& label, LabelPosition pos, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), edit_(new QLineEdit(this)) {
  QBoxLayout* layout = pos == LabelPosition::Above
                           ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                           : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(label_);
  layout->addWidget(edit_, 1);
  label_->setBuddy(edit_);
  edit_->setAccessibleName(label.trimmed());
  connect(edit_, &QLineEdit::textChanged, this, &LabeledEdit::textChanged);
}

void LabeledEdit::setText(const QString& t) {
  if (edit_->text() != t) edit_->setText(t);
}

SpinEdit::SpinEdit(std::int32_t min, std::int32_t max, std::int32_t value, QWidget* parent)
    : QAbstractSpinBox(parent), min_(min), max_(max) {
  lineEdit()->setText(QString::number(Clamp(value)));
  setKeyboardTracking(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
}

std::int32_t SpinEdit::Clamp(std::int64_t v) const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, min_, max_));
}

QString SpinEdit::text() const { return lineEdit()->text(); }

std::int32_t SpinEdit::value() const {
  const auto v = ulmaro::TryStrToInt(lineEdit()->text().toStdString());
  return v ? *v : min_;
}

void SpinEdit::setValue(std::int32_t v) {
  const QString t = QString::number(Clamp(v));
  if (lineEdit()->text() != t) lineEdit()->setText(t);
}

void SpinEdit::setTypingAllowed(bool allowed) { lineEdit()->setReadOnly(!allowed); }

void SpinEdit::stepBy(int steps) {
  setValue(Clamp(static_cast<std::int64_t>(value()) + steps));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  if (!isEnabled()) return StepNone;
  StepEnabled e = StepNone;
  if (value() < max_) e |= StepUpEnabled;
  if (value() > min_) e |= StepDownEnabled;
  return e;
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
  // Digits and signs only, as typed; the range is applied on leaving.
  for (const QChar c : input)
    if (!(c.isDigit() && c.unicode() < 128) && c != u'-' && c != u'+') return QValidator::Invalid;
  return QValidator::Acceptable;
}

void SpinEdit::focusOutEvent(QFocusEvent* e) {
  setValue(value());
  QAbstractSpinBox::focusOutEvent(e);
}

QSize SpinEdit::sizeHint() const {
  QSize s = QAbstractSpinBox::sizeHint();
  s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("9999999")) + 24));
  return s;
}

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAccessibleName(QStringLiteral("up"));
  down_->setAccessibleName(QStringLiteral("down"));
  for (QToolButton* b : {up_, down_}) {
    b->setFixedSize(17, 11);
    b->setAutoRepeat(true);
    layout->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { emit changing(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { emit changing(-1); });
}
