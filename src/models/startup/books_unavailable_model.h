#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace vamlor::models {

// The page shown instead of the splash page when start-up could not open or
// load this computer's books. Nothing was loaded and no sync or automatic
// backup started, so the server and the old backups are not touched by empty
// books. The page says what happened and offers the ways out: download the
// books from the server after sign-in (the damaged file is first moved aside
// under a time-stamped name, never deleted), restore a backup (the page says
// where backups are and how to restore one once signed in), or try again
// after the file was put back.
class BooksUnavailableModel
{
public:
    enum class Problem {
        CannotOpen,  // the database file cannot be opened or read
        Missing,     // the file is missing or empty where this computer had books
        LoadFailed,  // the file opened but the books could not be loaded from it
        NewerSchema, // the file was written by a newer version of the program
        Incomplete,  // the file lacks operations that were confirmed; it was moved aside with its log
    };

    struct Facts
    {
        Problem problem = Problem::CannotOpen;
        QString detail;       // the error as the program reported it
        QString databasePath; // the database file (where it was moved, for Incomplete)
    };

    // What went wrong, from the failure of the start-up step that opens the
    // database (opening = true) or loads the books from it.
    static Facts factsOf(const std::exception_ptr &error, bool opening);

    // backupFolder: the local backup folder chosen in the settings, if any.
    explicit BooksUnavailableModel(Facts facts, std::optional<QString> backupFolder = std::nullopt);

    static QString location() { return QStringLiteral("/books-unavailable"); }

    const Facts &facts() const { return facts_; }

    QString title() const;
    QString whatHappened() const;
    QString safetyNote() const;
    // "الملف: " and the path (shown left to right, as plain text).
    QString fileLine() const;
    QString detailLine() const;

    static QString downloadTitle() { return QStringLiteral("١. تنزيل الدفاتر من الخادم"); }
    QString downloadNote() const;
    static QString downloadLabel() { return QStringLiteral("نقل الملف جانباً وتنزيل الدفاتر"); }

    static QString backupTitle() { return QStringLiteral("٢. استعادة نسخة احتياطية"); }
    QString backupNote() const;

    static QString retryLabel() { return QStringLiteral("إعادة المحاولة"); }
    static QString retryNote()
    {
        return QStringLiteral("إن أعدت ملف الدفاتر إلى مكانه أو أصلحت سبب العطل فأعد المحاولة.");
    }

    // While an action runs both buttons are off.
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    // What the last action left to say; "" before any.
    QString status() const { return status_; }

    // The two actions. Download moves the damaged file aside before start-up
    // opens the database again; retry opens it as it is.
    enum class Action { Download, Retry };
    static bool setsFileAsideFirst(Action action) { return action == Action::Download; }

    // An action ended and the books still cannot be opened: the page shows
    // the new facts and says so.
    void actionFailed(Facts facts);

private:
    Facts facts_;
    std::optional<QString> backupFolder_;
    bool busy_ = false;
    QString status_;
};

} // namespace vamlor::models
