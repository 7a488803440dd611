#include "ui/screens/catalogue/category_tree_panel.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/catalogue/catalogue_browser.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::CategoryTreeModel;

namespace {

// A button reads "&" as the mark of a keyboard shortcut; texts from the
// catalogue are shown as they are.
QString literal(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

QString rowStyle(bool selected, bool clickable, bool leftToRight)
{
    const QString align = leftToRight ? QStringLiteral("left") : QStringLiteral("right");
    if (selected)
        return QStringLiteral("QPushButton{background:#1565C0;color:white;font-weight:bold;border:none;text-align:%1;"
                              "padding:%2px %3px;}")
            .arg(align)
            .arg(px(6))
            .arg(px(4));
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:none;text-align:%2;padding:%3px %4px;}"
                          "QPushButton:hover{background:#E3F2FD;}QPushButton:focus{background:#E3F2FD;}")
        .arg(clickable ? QStringLiteral("#222222") : QStringLiteral("#888888"))
        .arg(align)
        .arg(px(6))
        .arg(px(4));
}

} // namespace

CategoryTreePanel::CategoryTreePanel(models::CatalogueBrowser *model, QWidget *parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("categoryTreePanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#categoryTreePanel{background:white;border:1px solid #DDDDDD;}"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(8), px(8), px(8), px(8));
    outer->setSpacing(px(6));

    search_ = new KvInput;
    search_->setHint(QStringLiteral("🔍 ابحث عن مادة فعالة بالاسم أو الكود..."));
    search_->setFontSize(12);
    anchor_ = new KvSuggestAnchor(search_);
    outer->addWidget(anchor_);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (model_)
            model_->editTreeSearch(t);
    });
    connect(anchor_, &KvSuggestAnchor::dismissed, this, [this] {
        if (model_)
            model_->clearTreeSearch();
    });

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rowsBox_);
    outer->addWidget(scroll, 1);

    auto *addRow = new QHBoxLayout;
    newCategory_ = new KvInput;
    newCategory_->setHint(QStringLiteral("اسم قسم جديد (غير أدوية)..."));
    newCategory_->setFontSize(11);
    add_ = new KvButton(QStringLiteral("➕"));
    add_->setColor(KvBtnColor::blue);
    add_->setSmall(true);
    addRow->addWidget(newCategory_, 1);
    addRow->addWidget(add_);
    outer->addLayout(addRow);
    connect(newCategory_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (model_)
            model_->newCategoryText = t;
    });
    add_->setOnPressed([this] {
        if (model_)
            async::detach(model_->addCategory());
    });

    connect(model, &models::CatalogueBrowser::treeChanged, this, &CategoryTreePanel::scheduleRebuild);
    rebuild();
}

void CategoryTreePanel::scheduleRebuild()
{
    // A row's click may be what changed the tree: the row is replaced after
    // its handler has returned.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuild();
    });
}

QWidget *CategoryTreePanel::rowButton(const QString &label) const
{
    for (QWidget *w : rowWidgets_) {
        if (auto *b = qobject_cast<QPushButton *>(w); b && b->property("rowLabel").toString() == label)
            return b;
    }
    return nullptr;
}

QWidget *CategoryTreePanel::rowArrow(const QString &label) const
{
    QWidget *row = rowButton(label);
    return row ? row->property("arrow").value<QWidget *>() : nullptr;
}

void CategoryTreePanel::rebuild()
{
    if (!model_)
        return;
    if (newCategory_->text() != model_->newCategoryText)
        newCategory_->setValue(model_->newCategoryText);
    add_->setEnabled(!model_->isAddingCategory());

    // Keep the focused row focused across the rebuild.
    QString focusedLabel;
    if (QWidget *f = focusWidget(); f && rowWidgets_.contains(f))
        focusedLabel = f->property("rowLabel").toString();

    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    rowWidgets_.clear();

    if (const auto &error = model_->treeError()) {
        auto *label = new QLabel(*error);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:#C62828;"));
        rowsLayout_->addWidget(label);
        rowsLayout_->addStretch(1);
        rebuildSuggestions();
        return;
    }

    QWidget *toFocus = nullptr;
    for (const CategoryTreeModel::Row &r : model_->treeRows()) {
        if (r.kind == CategoryTreeModel::Row::Kind::heading) {
            auto *h = new QLabel(r.label);
            h->setTextFormat(Qt::PlainText);
            h->setStyleSheet(QStringLiteral("font-weight:bold;color:#455A64;padding:%1px 0;").arg(px(6)));
            rowsLayout_->addWidget(h);
            continue;
        }
        auto *line = new QWidget;
        line->setLayoutDirection(r.leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(px(r.indent), 0, px(8), 0);
        h->setSpacing(px(4));
        QPushButton *arrow = nullptr;
        if (r.kind == CategoryTreeModel::Row::Kind::category) {
            arrow = new QPushButton(r.arrow);
            arrow->setFixedWidth(px(16) + px(8));
            arrow->setFlat(true);
            arrow->setFocusPolicy(r.expandable ? Qt::StrongFocus : Qt::NoFocus);
            arrow->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;}")
                                     .arg(r.selected ? QStringLiteral("#1565C0") : QStringLiteral("#777777")));
            arrow->setEnabled(r.expandable);
            h->addWidget(arrow);
        }
        const QString text = r.kind == CategoryTreeModel::Row::Kind::leaf && !r.code.isEmpty()
                                 ? r.label + u'(' + r.code + u')'
                                 : r.label;
        auto *button = new QPushButton(literal(text));
        button->setFlat(true);
        button->setProperty("rowLabel", text);
        button->setProperty("arrow", QVariant::fromValue<QWidget *>(arrow));
        button->setStyleSheet(rowStyle(r.selected, r.clickable, r.leftToRight));
        button->setCursor(r.clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        button->setFocusPolicy(r.clickable ? Qt::StrongFocus : Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        h->addWidget(button, 1);
        rowsLayout_->addWidget(line);
        rowWidgets_.append(button);
        if (!focusedLabel.isEmpty() && text == focusedLabel)
            toFocus = button;

        QPointer<models::CatalogueBrowser> m = model_;
        if (r.kind == CategoryTreeModel::Row::Kind::category) {
            const QString id = r.id;
            const QString code = r.code;
            const bool atc = r.atcCategory;
            const QString name = r.label;
            const QString type = r.type;
            if (r.expandable)
                connect(arrow, &QPushButton::clicked, this, [m, id, code, atc] {
                    if (m)
                        m->toggleCategory(id, code, atc);
                });
            connect(button, &QPushButton::clicked, this, [m, id, name, type] {
                if (m)
                    m->selectCategory(id, name, type);
            });
        } else if (r.clickable) {
            const QString code = r.code;
            const QString label = r.substanceLabel;
            connect(button, &QPushButton::clicked, this, [m, code, label] {
                if (m)
                    m->selectSubstance(code, label);
            });
        }
    }
    rowsLayout_->addStretch(1);
    if (toFocus)
        toFocus->setFocus();
    rebuildSuggestions();
}

void CategoryTreePanel::rebuildSuggestions()
{
    const auto &results = model_->treeSearchResults();
    if (!results) {
        anchor_->clearItems();
        return;
    }
    QList<QWidget *> rows;
    if (results->isEmpty()) {
        auto *none = new KvSuggestItem(QStringLiteral("لا توجد نتائج"));
        none->setTextColor(QColor(0xFF888888));
        rows << none;
    }
    QPointer<models::CatalogueBrowser> m = model_;
    QPointer<KvInput> field = search_;
    for (const js::Value &v : *results) {
        const js::Record item = v.toMap();
        auto *row = new KvSuggestItem(QList<KvTextSpan>{
            {js::jsStr(js::jget(item, QStringLiteral("name"))) + u' ', std::nullopt, false},
            {u'(' + js::jsStr(js::jget(item, QStringLiteral("code"))) + u')', QColor(0xFF888888), false, 10}});
        row->setFontSize(12);
        row->setOnTap([m, field, item] {
            if (field)
                field->setValue(QString());
            if (m)
                m->pickTreeResult(item);
        });
        rows << row;
    }
    anchor_->setItems(rows);
}

} // namespace vamlor::ui
