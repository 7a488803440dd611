#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace vamlor::models {
class CatalogueBrowser;
}

namespace vamlor::ui {

class DrugImage;
class KvMiniTabs;

// The information panel at the head of the catalogue page: the picture
// (which opens enlarged), the overview with both reference prices, the
// monograph of the primary substance in tabs and the alternatives. Every
// text from the catalogue is shown as plain text.
class MaterialInfoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit MaterialInfoPanel(models::CatalogueBrowser *model, QWidget *parent = nullptr);

    QLabel *title() const { return title_; }
    KvMiniTabs *tabs() const { return tabs_; }
    QPlainTextEdit *monographBody() const { return body_; }
    QLabel *medicalStatus() const { return status_; }
    QWidget *alternativesBox() const { return alternatives_; }
    DrugImage *picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshOverview();
    void refreshMedical();
    void refreshAlternatives();
    void placeBlocks();

    QPointer<models::CatalogueBrowser> model_;
    QLabel *title_ = nullptr;
    QWidget *overview_ = nullptr;
    QWidget *medical_ = nullptr;
    QWidget *pictureBox_ = nullptr;
    DrugImage *picture_ = nullptr;
    QLabel *pill_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QWidget *fieldsBox_ = nullptr;
    QVBoxLayout *fieldsLayout_ = nullptr;
    KvMiniTabs *tabs_ = nullptr;
    QLabel *status_ = nullptr;
    QPlainTextEdit *body_ = nullptr;
    QLabel *source_ = nullptr;
    QWidget *alternatives_ = nullptr;
    QVBoxLayout *altLayout_ = nullptr;
    QStringList tabKeys_;
    QString shownMaterialKey_;
    bool sideBySide_ = true;
};

} // namespace vamlor::ui
