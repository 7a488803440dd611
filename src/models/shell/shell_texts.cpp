/*
 * Builds the Arabic texts of the frame from the values handed in; nothing is stored or looked up,
 * so equal input gives equal text. The state texts are chains of early returns in which the first
 * matching state wins, so the order of the tests is part of their meaning. Counts go through
 * operations and download shares through percent, which keeps the wording and rounding the same
 * wherever they appear.
 */
#include "models/shell/shell_texts.h"

#include "core/js/counted_noun.h"

#include <cmath>

namespace vamlor::models {

namespace {

QString operations(qint64 count)
{
    return js::countedNoun(count, QStringLiteral("عملية"), QStringLiteral("عمليات"));
}

} // namespace

QString ShellTexts::syncBadgeText(const sync::SyncStatus &status)
{
    const QString n = operations(status.pendingCount);
    // Tested before the connection, so an expired session is shown even when the machine is
    // offline.
    if (status.needsLogin)
        return QStringLiteral("🟠 انتهت الجلسة — سجّل الدخول مجددًا لإرسال ") + n;
    if (status.online && status.serverUnreachable) {
        QString text = QStringLiteral("🔴 تعذّر الوصول إلى الخادم");
        if (status.pendingCount >= 1)
            text += QStringLiteral(" — ") + n + QStringLiteral(" بانتظار المزامنة");
        return text;
    }
    // The unreachable server has been ruled out above. With this test gone too, the synchronising
    // text below is reached only with a count of at least 1.
    if (status.online && status.pendingCount <= 0)
        return QStringLiteral("🟢 متصل ومتزامن");
    if (status.online)
        return QStringLiteral("🟡 جارٍ مزامنة ") + n + QStringLiteral("...");
    QString text = QStringLiteral("🔴 غير متصل");
    if (status.pendingCount >= 1)
        text += QStringLiteral(" — ") + n + QStringLiteral(" بانتظار المزامنة");
    return text;
}

QString ShellTexts::logoutQuestion(int pendingCount)
{
    QString text = QStringLiteral("تسجيل الخروج؟");
    if (pendingCount > 0)
        text += QStringLiteral("\nلم تُرسَل بعدُ ") + operations(pendingCount) +
                QStringLiteral(" إلى الخادم. تبقى محفوظة على هذا الجهاز وتُرسَل عند الاتصال.");
    return text;
}

QString ShellTexts::syncBadgeTooltip()
{
    return QStringLiteral("حالة الاتصال ومزامنة العمليات المعلّقة");
}

int ShellTexts::percent(double progress)
{
    // Decimal halves such as 0.125 must round up although 12.5 is computed
    // from a binary fraction; a tiny nudge keeps them on the intended side.
    const double scaled = progress * 100.0;
    // lround takes halves away from zero, and the nudge follows the sign to match. For 0.285 the
    // product comes out just below 28.5; with 1e-9 added it passes the half and gives 29 instead
    // of 28.
    return int(std::lround(scaled + (scaled >= 0 ? 1e-9 : -1e-9)));
}

QString ShellTexts::updateChipText(const QString &version, std::optional<double> progress)
{
    // A share that is present but 0 still counts as a running download and shows 0%; the version
    // is named only when there is no share.
    if (progress)
        return QStringLiteral("⏳ جارٍ تنزيل التحديث ") + QString::number(percent(*progress)) + u'%';
    return QStringLiteral("⬆ تحديث جديد ") + version + QStringLiteral(" — اضغط للتحديث");
}

QString ShellTexts::updateChipTooltip(const QString &current, const QString &version)
{
    return QStringLiteral("الإصدار الحالي ") + current + QStringLiteral(" — اضغط لتنزيل الإصدار ") + version
           + QStringLiteral(" وتثبيته تلقائيًا");
}

QString ShellTexts::updateConfirmText(const QString &version)
{
    return QStringLiteral("سيتم تنزيل الإصدار ") + version
           + QStringLiteral(" وتثبيته، ثم يُغلق البرنامج ويُعاد فتحه تلقائيًا.") + u'\n'
           + QStringLiteral("بياناتك محفوظة والعمليات غير المرسلة تبقى بانتظار المزامنة. هل تريد التحديث الآن؟");
}

QString ShellTexts::updateProgressText(std::optional<double> progress)
{
    if (!progress)
        return QStringLiteral("جارٍ تنزيل التحديث… ");
    // Rounding can show 100% before the download ends: 0.996 is below 1 but gives 99.6, so 100.
    // The installing text waits for a share of 1 or more.
    if (*progress < 1)
        return QStringLiteral("جارٍ تنزيل التحديث… ") + QString::number(percent(*progress)) + u'%';
    return QStringLiteral("جارٍ بدء التثبيت…");
}

QString ShellTexts::staffChipText(const StaffAccessSnapshot &snapshot)
{
    // Must stay the first test: a locked snapshot without an active member would otherwise fall
    // through to the owner's text.
    if (snapshot.isLocked())
        return QStringLiteral("🔒 الصلاحيات مقفلة — اختر المستخدم");
    if (snapshot.active())
        return QStringLiteral("👤 الموظف: ") + snapshot.active()->name;
    return QStringLiteral("🔑 المالك (كل الصلاحيات)");
}

QString ShellTexts::shortcutsText()
{
    return QStringLiteral("مفاتيح الاختصار:\nF1 معلومات | F2 حفظ | F3 بحث | F4 جديد | F5 تحديث | F7 حذف\n"
                          "Ctrl+K بحث سريع | Alt+H الرئيسية | ESC إغلاق النافذة");
}

QString ShellTexts::keyHints()
{
    return QStringLiteral("F1-معلومات, F2-حفظ, F3-بحث, F4-جديد, F5-تحديث, F7-حذف, Ctrl+K-بحث سريع, Alt+H-الرئيسية");
}

} // namespace vamlor::models
