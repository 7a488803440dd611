#pragma once

#include "core/auth/pharmacy.h"
#include "core/js/value.h"
#include "models/on_duty/on_duty_view.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

// The on-duty pharmacies page without widgets: the city list and the city
// chosen, the chosen areas of each city (kept in the preferences), the roster
// reloaded every 300 s, and every text the page, its links and its images
// show. Only the answer of the newest load is applied, so overlapping loads
// end on the roster of the chosen city.
class OnDutyModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReloadMs = 300 * 1000;

    // The signed-in pharmacy (its id, name and city), none when nobody is.
    explicit OnDutyModel(std::optional<auth::Pharmacy> pharmacy, QObject *parent = nullptr);

    // Page open: loads the city list, chooses the city, loads its roster.
    QCoro::Task<> setup();
    // Fetches the chosen city's roster.
    QCoro::Task<> load();
    // The city select: stores the choice and loads that city.
    QCoro::Task<> setCity(QString slug);
    // An area chip ("" is "كل المناطق"); clears the search text.
    void toggleArea(const QString &area);
    bool isSelected(const QString &area) const;
    void setSearch(const QString &text);
    void flipShowAll();
    void setBusy(bool busy);
    void setApiBase(const QString &base) { apiBase_ = base; }

    const QList<js::Record> &cities() const { return cities_; }
    const QString &slug() const { return slug_; }
    const std::optional<OnDutyView> &view() const { return view_; }
    const std::optional<QString> &error() const { return error_; }
    const QStringList &chosen() const { return chosen_; }
    const QString &search() const { return search_; }
    bool showAll() const { return showAll_; }
    bool busy() const { return busy_; }
    const std::optional<auth::Pharmacy> &pharmacy() const { return pharmacy_; }

    // The city the page opens on: the saved slug when the list holds it, else
    // the first city whose name or alias the pharmacy's city contains, else
    // the first city; "" for an empty list.
    static QString chooseCity(const QList<js::Record> &cities, const QString &saved, const QString &pharmacyCity);
    // A city's chosen areas as stored (a JSON list of texts); anything else
    // reads as none.
    static QStringList parseSavedAreas(const std::optional<QString> &stored);
    static QString areasKey(const QString &slug) { return QStringLiteral("od_areas_") + slug; }
    // Bulletin images load only from web addresses (http, https).
    static bool isWebAddress(const QString &url);

    // --- what the page shows -------------------------------------------------
    enum class Tone { on, late, before, none };
    struct Status
    {
        Tone tone = Tone::none;
        QString text;
    };
    struct ShownGroup
    {
        QString title;
        QList<js::Record> cards;
        QString count; // "<n> صيدلية"
    };
    QString loadingText() const; // without a view: the error or the loading line
    QString headline() const;
    std::optional<QString> bulletinLine() const;
    Status status() const;
    std::optional<QString> mineNotice() const;
    bool citySelectShown() const { return cities_.size() >= 2; }
    QList<QPair<QString, QString>> cityOptions() const;
    QList<ShownGroup> shownGroups() const;
    // Group entries left out as closed (pinned ones not counted).
    int closedLeftOut() const;
    std::optional<QString> toggleLabel() const;
    bool isMine(const js::Record &entry) const;
    QString trimmedSearch() const { return search_.trimmed(); }

    // The public page of the chosen city at these areas (the chosen ones
    // when none are given).
    QString url(const std::optional<QStringList> &areas = std::nullopt) const;
    QString shareLink() const;
    QString mapLink(const js::Record &entry) const;

    // --- story images and poster ----------------------------------------------
    // The info toast that stands in for a story without a chosen area, or none.
    std::optional<QString> storyRefusal() const;
    QList<js::Record> storyEntries() const;
    QString storyTitle() const;
    static QString storySavedText(int images);
    // Said after the images were saved when no file manager opened on them.
    static QString folderNotOpenedText(const QString &folder);
    static QString storyFileName(int page) { return QStringLiteral("on-duty-%1.png").arg(page); }
    // The poster dialog's area at opening: the first chosen one, or "".
    QString posterArea() const { return chosen_.value(0); }
    QString posterName() const { return pharmacy_ ? pharmacy_->name : QString(); }

Q_SIGNALS:
    void changed();

private:
    std::optional<auth::Pharmacy> pharmacy_;
    QList<js::Record> cities_;
    QString slug_;
    std::optional<OnDutyView> view_;
    std::optional<QString> error_;
    QStringList chosen_;
    bool showAll_ = false;
    bool busy_ = false;
    QString apiBase_;
    QString search_;
    QTimer reload_;
    quint64 loads_ = 0;
};

} // namespace vamlor::models
