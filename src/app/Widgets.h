#pragma once
// Small controls the window is built from: a labelled edit, a spin edit
// that reports its value the way the rules read it, and an up-down pair.

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>

class QToolButton;

// A size of the design in pixels for `w`'s font: the design suits a font
// about 14 pixels high; a larger one enlarges it in proportion (a smaller
// one keeps it).
int Scaled(const QWidget* w, int designPixels);

// Text colour and weight of a control, through its palette and font (style
// sheets would cost a style sheet engine at start-up for a few colours). The
// colour is the design's on a light palette; on a dark one the control shows
// ReadableColor of it, and follows later changes of the application palette.
void SetTextStyle(QWidget* w, const QColor& color, bool bold = false);
void SetBold(QWidget* w);

// Contrast ratio of two colours as the web's accessibility guidelines count it.
double ContrastRatio(const QColor& a, const QColor& b);
// `design` on a light background; on a dark one the least lightened shade of
// the same hue that reaches a contrast of 4.5 against `background`.
QColor ReadableColor(const QColor& design, const QColor& background);

// A line edit with its label above or to its left; the label is the edit's
// buddy and its accessible name.
class LabeledEdit : public QWidget {
  Q_OBJECT
 public:
  enum class LabelPosition { Above, Left };
  LabeledEdit(const QString& label, LabelPosition pos, QWidget* parent = nullptr);

  QString text() const { return edit_->text(); }
  // Raises textChanged only when the shown text really changes.
  void setText(const QString& t);
  QLineEdit* edit() const { return edit_; }
  QLabel* label() const { return label_; }

 signals:
  void textChanged();

 private:
  QLabel* label_;
  QLineEdit* edit_;
};

// The value is the text read as an integer, or the minimum when the text is
// not one; values typed outside the range are reported as typed. The arrows
// step by one inside the range; setValue and leaving the control clamp.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  SpinEdit(std::int32_t min, std::int32_t max, std::int32_t value, QWidget* parent = nullptr);

  std::int32_t value() const;
  void setValue(std::int32_t v);
  std::int32_t minimum() const { return min_; }
  std::int32_t maximum() const { return max_; }
  // Arrows only: the number cannot be typed.
  void setTypingAllowed(bool allowed);
  QString text() const;
  QLineEdit* editor() const { return lineEdit(); }

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  QSize sizeHint() const override;

 signals:
  void changed();

 protected:
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::int32_t Clamp(std::int64_t v) const;
  std::int32_t min_, max_;
};

// A word-wrapped label for the design's explanation texts, which start new
// lines with long runs of blanks: a run of three or more blanks ends the line
// here, whatever the font, and the text itself stays as given.
class ExplanationLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  // The text as it is laid out: one line per part between long blank runs.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int Flags() const;
};

// Two small arrow buttons; a press reports its direction (+1 up, -1 down).
class UpDown : public QWidget {
  Q_OBJECT
 public:
  explicit UpDown(QWidget* parent = nullptr);
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
 signals:
  void changing(int direction);

 private:
  QToolButton* up_;
  QToolButton* down_;
};
