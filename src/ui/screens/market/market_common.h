#pragma once

#include "core/js/value.h"
#include "models/market/market_values.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace vamlor::ui {

// The pieces the market's panes share.

// A pane of the market page; a later visit of its tab asks it to reload.
class MarketPane : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void reload() {}
};

// The pharmacy token; without one the page says so and moves to the
// pharmacy login 1500 ms later.
std::optional<QString> requireMarketAuth(QWidget *context);
// Shows a feedback as an ok or error toast (nothing when context is gone).
void toastFeedback(const QPointer<QWidget> &context, const models::market::Feedback &feedback);

// A plain-text label (server texts never become markup).
QWidget *marketText(const QString &text, bool bold = false, double sizeUnits = 13, const QString &color = {});
// The product's manufacturer · strength · form followed by its barcode (the
// barcode widget, copied on a double click), small and dark grey; null when it
// has none of them.
QWidget *productSpecWidget(const js::Value &product);
// A centred message with 20 units around it.
QWidget *mktCenterMsg(const QString &text, const QString &color = QStringLiteral("#777"));
// Stars in amber, then their count in brackets, small and grey, on one line.
QWidget *marketStarsLine(const models::market::Stars &stars);
// The seller's badges in one row (verified, stars, score).
QWidget *sellerBadgesRow(const js::Value &seller);
// A small rounded pill.
QWidget *marketPill(const QString &text, const QString &background, const QString &color,
                    const QString &border = {}, const QString &tooltip = {});
// The product's picture (web addresses only) or the pill placeholder.
QWidget *marketImage(const js::Value &url, double widthUnits, double heightUnits, double iconUnits);
// A white box with a grey border and round corners (a card, a row).
QFrame *marketCardFrame(int radiusPx);
// A bordered white row around child.
QWidget *mktListRow(QWidget *child);
// A button of the market's panes (small unless told).
class KvButton;
enum class KvBtnColor;
KvButton *marketButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, bool small = true);
// Widgets side by side; the one at stretchAt takes the free width.
QWidget *marketRow(const QList<QWidget *> &widgets, int stretchAt = -1);
// The look of the market's form fields: a light grey box with a grey border,
// white while focused; dark grey text, grey hints; sizes in layout units.
inline constexpr QRgb kMktFieldFill = 0xFFF5F6F8;
inline constexpr QRgb kMktFieldBorder = 0xFFD0D5DB;
inline constexpr QRgb kMktFieldText = 0xFF333333;
inline constexpr QRgb kMktFieldHint = 0xFF999999;
inline constexpr double kMktFieldHeight = 37;
inline constexpr double kMktFieldRadius = 5;
inline constexpr double kMktFieldFontSize = 13;

// The text input of the market's forms: a rounded box 37 layout units high
// (unless given another height) on a light grey fill, white with the blue
// focus frame of the inputs while it has the focus. One line, or several
// (wrapping, Enter starts a new line) with a height of their own. The text
// lives in the editor inside; the box forwards the focus to it.
class MktFieldInput : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString hint{};
        bool readOnly = false;
        bool searchIcon = false; // a magnifier at the start of the field
        int lines = 1;
        std::optional<double> height{}; // layout units; none: 37 for one line, the lines' own height for several
        std::function<void(const QString &)> onChanged{}; // after every edit by the user, not by the program
        bool numeric = false; // only the characters of a number
    };

    explicit MktFieldInput(Options options, QWidget *parent = nullptr);

    QString text() const;
    // Sets the text as the program (no onChanged); the caret stays when the text is unchanged.
    void setValue(const QString &text);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    const QString &hint() const { return options_.hint; }

    // The editor that holds the text and the focus: a line edit for one line, else a plain text edit.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return line_; }
    QPlainTextEdit *textEdit() const { return area_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPadding();

    Options options_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *area_ = nullptr;
    QString areaText_; // the several lines' text as last seen
    bool settingText_ = false;
};

// A field's caption, followed by a red " *" when the field is required.
class MktFieldLabel : public QWidget
{
    Q_OBJECT

public:
    explicit MktFieldLabel(const QString &text, bool required = false, QWidget *parent = nullptr);
};

// A form field: its caption above the input, across the width it is given.
QWidget *mktField(const QString &label, QWidget *input, bool required = false);

// Removes and deletes what a layout holds.
void clearLayout(QLayout *layout);

} // namespace vamlor::ui
