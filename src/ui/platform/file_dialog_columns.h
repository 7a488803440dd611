#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

namespace vamlor::ui {

// The toolkit's own file dialog lists sizes, kinds and dates in English (its
// Arabic catalogue has no word for a folder; sizes and kinds follow the
// program's English number locale) in columns too narrow for them. This view
// of its files gives the three columns in Arabic, with the Western digits
// and the day/month/year of every date the program writes.
class FileDialogColumns : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString sizeText(qint64 bytes);
    static QString kindText(bool folder, const QString &suffix);

    // Puts the columns on the dialog (the toolkit's own one only; a
    // platform's native dialog speaks the system's language) and widens
    // them, and the dialog, to what they show.
    static void applyTo(QFileDialog *dialog);
};

} // namespace vamlor::ui
