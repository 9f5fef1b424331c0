/*
 * Shared widget helpers. Scaled turns design pixel sizes into sizes for the current font.
 * SetTextStyle stores a design text colour on a widget, lightens it on dark backgrounds until it
 * reaches a 4.5:1 contrast, and reapplies it through one shared event filter whenever a palette
 * changes. LabeledEdit pairs a label with a line edit, SpinEdit is an integer spin box whose text
 * is clamped to its range only when set, stepped or left, ExplanationLabel wraps its text and
 * breaks lines at long runs of spaces, and UpDown emits +1 or −1 from two auto-repeating arrow
 * buttons.
 */
#include "app/Widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "text/Codec.h"
#include "text/IntegerText.h"

int Scaled(const QWidget* w, int designPixels) {
  constexpr double kDesignFontHeight = 14;
  // Never scales down: a 10 px font height still gives 1.0, and 21 px gives 1.5, turning 298 into
  // 447.
  const double scale = std::max(1.0, QFontMetricsF(w->font()).height() / kDesignFontHeight);
  return static_cast<int>(std::lround(designPixels * scale));
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      // Converts a gamma-encoded channel in 0..1 to linear light before the channels are weighted.
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The 0.05 offsets keep the divisor above zero; white against black gives 1.05 / 0.05 = 21, and
  // identical colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColor(const QColor& design, const QColor& background) {
  // Light backgrounds keep the design colour unchanged.
  if (background.lightness() >= 128) return design;
  const QColor hsl = design.toHsl();
  // Hue and saturation stay fixed while lightness rises in steps of 4, so the first shade reaching
  // 4.5:1 is the one closest to the design.
  for (int l = hsl.lightness(); l <= 255; l += 4) {
    const QColor c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l);
    if (ContrastRatio(c, background) >= 4.5) return c;
  }
  // Reached only when no step up to full lightness gives enough contrast.
  return Qt::white;
}

namespace {

const char* const kDesignColor = "ulmaroDesignColor";

void ApplyTextColor(QWidget* w) {
  const QColor design = w->property(kDesignColor).value<QColor>();
  // Reads the application palette for this widget rather than its own, which this function
  // overwrites.
  const QColor color = ReadableColor(design, QApplication::palette(w).color(QPalette::Window));
  QPalette p = w->palette();
  // Setting the palette raises another change: stop once it holds the shade.
  if (p.isBrushSet(QPalette::Active, QPalette::WindowText) && p.color(QPalette::WindowText) == color)
    return;
  p.setColor(QPalette::WindowText, color);
  // Three roles are set so that labels, buttons and edits all show the shade.
  p.setColor(QPalette::ButtonText, color);
  p.setColor(QPalette::Text, color);
  w->setPalette(p);
}

// Gives the styled controls their shade again when the application's
// palette changes (a desktop switching between light and dark).
class PaletteFollower : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::PaletteChange)
      if (auto* w = qobject_cast<QWidget*>(watched)) ApplyTextColor(w);
    // Returning false lets every event continue to the widget.
    return false;
  }
};

}  // namespace

void SetTextStyle(QWidget* w, const QColor& color, bool bold) {
  // One filter object, shared by every styled widget, lives for the rest of the program.
  static PaletteFollower follower;
  // The design colour is kept on the widget so later palette changes can derive the shade again
  // from it.
  w->setProperty(kDesignColor, color);
  ApplyTextColor(w);
  w->installEventFilter(&follower);
  if (bold) SetBold(w);
}

void SetBold(QWidget* w) {
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

LabeledEdit::LabeledEdit(const QString& label, LabelPosition pos, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), edit_(new QLineEdit(this)) {
  // The label goes above the edit for Above and to its left otherwise.
  QBoxLayout* layout = pos == LabelPosition::Above
                           ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                           : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(label_);
  layout->addWidget(edit_, 1);
  // The buddy lets the label's mnemonic move focus to the edit.
  label_->setBuddy(edit_);
  edit_->setAccessibleName(label.trimmed());
  connect(edit_, &QLineEdit::textChanged, this, &LabeledEdit::textChanged);
}

void LabeledEdit::setText(const QString& t) {
  // The equality check avoids resetting the text, cursor and a textChanged signal when nothing
  // changes.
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
  // Taking a 64-bit value lets callers pass sums beyond the 32-bit range before clamping.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, min_, max_));
}

QString SpinEdit::text() const { return lineEdit()->text(); }

std::int32_t SpinEdit::value() const {
  const auto v = ulmaro::TryStrToInt(lineEdit()->text().toStdString());
  // Typed text is not clamped here, so it can be out of range until focus leaves; when parsing
  // gives no number, min_ is used.
  return v ? *v : min_;
}

void SpinEdit::setValue(std::int32_t v) {
  const QString t = QString::number(Clamp(v));
  if (lineEdit()->text() != t) lineEdit()->setText(t);
}

void SpinEdit::setTypingAllowed(bool allowed) { lineEdit()->setReadOnly(!allowed); }

void SpinEdit::stepBy(int steps) {
  // With max 100 and value 100, one step up gives 101, which is clamped back to 100.
  setValue(Clamp(static_cast<std::int64_t>(value()) + steps));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  if (!isEnabled()) return StepNone;
  StepEnabled e = StepNone;
  // Both checks use the parsed value, so an empty or unparsable field counts as min_ and only
  // allows stepping up.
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
  // Rewrites the text as the clamped value, applying the range deferred by validate.
  setValue(value());
  QAbstractSpinBox::focusOutEvent(e);
}

QSize SpinEdit::sizeHint() const {
  QSize s = QAbstractSpinBox::sizeHint();
  // At least wide enough for seven digits plus 24 pixels.
  s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("9999999")) + 24));
  return s;
}

QString ExplanationLabel::shownText() const {
  static const QRegularExpression longBlanks(QStringLiteral(" {3,}"));
  QString t = text();
  // "a   b" is shown as "a" and "b" on two lines.
  return t.replace(longBlanks, QStringLiteral("\n"));
}

int ExplanationLabel::Flags() const { return int(alignment()) | Qt::TextWordWrap; }

int ExplanationLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // The very tall rectangle means the measured height is never cut off.
  const QRect r = fontMetrics().boundingRect(QRect(0, 0, width - m.left() - m.right(), 1 << 20),
                                             Flags(), shownText());
  return r.height() + m.top() + m.bottom();
}

QSize ExplanationLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // No word-wrap flag here, so the preferred width is that of the longest unwrapped line.
  const QRect r = fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20),
                                             int(alignment()), shownText());
  const int w = r.width() + m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize ExplanationLabel::minimumSizeHint() const {
  // A zero minimum width lets layouts shrink the label; before it has a width, the preferred width
  // sets the minimum height.
  return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void ExplanationLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  // Draws the same converted, wrapped text that the size hints measured.
  style()->drawItemText(&p, contentsRect(), Flags(), palette(), isEnabled(), shownText(),
                        foregroundRole());
}

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAccessibleName(QStringLiteral("向上"));
  down_->setAccessibleName(QStringLiteral("向下"));
  for (QToolButton* b : {up_, down_}) {
    b->setFixedSize(Scaled(b, 17), Scaled(b, 11));
    // Holding a button repeats clicked, so changing is emitted repeatedly.
    b->setAutoRepeat(true);
    layout->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { emit changing(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { emit changing(-1); });
}
