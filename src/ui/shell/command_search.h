#pragma once

#include "models/shell/shell_config.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>

class QVBoxLayout;

namespace vamlor::ui {

// The quick page search at the end of the ribbon: focusing it shows the
// results panel, typing filters the pages (never the hidden ones) and marks
// the typed text, Enter or a click opens the page. The panel hides 200 ms
// after the field loses the focus, so a click on a row still lands. Escape
// hides the panel and leaves the field; the typed text stays.
class CommandSearch : public QLineEdit
{
    Q_OBJECT

public:
    explicit CommandSearch(QWidget *parent = nullptr);
    ~CommandSearch() override;

    void setHiddenTest(models::HiddenPageTest isHidden);
    // The results panel (a child of the window), null until first shown.
    QFrame *panel() const { return panel_; }
    bool isPanelShown() const;
    // The rows of the panel as shown: each row's label and route.
    QList<models::SearchEntry> shownEntries() const { return shown_; }
    // Where the search glyph is drawn, at the left end.
    QRect glyphRect() const;

Q_SIGNALS:
    void openRequested(const QString &route);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTextMargins();
    void rebuild();
    void place();
    void showPanel();
    void open(const QString &route);

    models::HiddenPageTest isHidden_;
    QPointer<QFrame> panel_;
    QVBoxLayout *rows_ = nullptr;
    QTimer hideTimer_;
    QList<models::SearchEntry> shown_;
};

} // namespace vamlor::ui
