#include "ui/kit/text_warmup.h"

#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/theme/ui_scale.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <functional>

namespace vamlor::ui {

namespace {

using namespace Qt::StringLiterals;

// The sizes (layout units) and weights the pages set their texts in.
constexpr double kSizes[] = {11, 12, 12.5, 13, 13.5, 14, 14.5, 15, 16, 17, 18, 19, 24};
constexpr int kWeights[] = {QFont::Normal, QFont::DemiBold, QFont::Bold};

// Every glyph the pages' texts are made of: the letters alone and joined
// (their initial, middle and final forms), both kinds of digits, the signs
// of amounts and dates, and the Latin letters of codes and units.
const QString &sampleText()
{
    static const QString text =
        u"ا ب ت ث ج ح خ د ذ ر ز س ش ص ض ط ظ ع غ ف ق ك ل م ن ه و ي ء آ أ ؤ إ ئ ة ى لا "
        u"ببتثجحخسشصضطظعغفقكلمنهيئب لالألآلإ ـبـ "
        u"0123456789 ٠١٢٣٤٥٦٧٨٩ .,:;/-+()%#×—…«»؟،؛ "
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"_s;
    return text;
}

// Draws the sample in one font as the widgets' backing store does, which
// also lays it out: the engine and its drawn glyphs stay for the process.
void drawSample(const QFont &font)
{
    QImage image(8, 8, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, 4), sampleText());
    // The colour emoji font the pictures fall back to, at this size.
    painter.drawText(QPointF(0, 4), u"🔍"_s);
}

struct Turns
{
    QList<std::function<void()>> left;
    bool started = false;
    bool running = false;
    bool done = false;
};

Turns &turns()
{
    static Turns value;
    return value;
}

void runNext()
{
    Turns &t = turns();
    t.running = !t.left.isEmpty();
    if (!t.running) {
        t.done = true;
        return;
    }
    const std::function<void()> turn = t.left.takeFirst();
    turn();
    QTimer::singleShot(0, QCoreApplication::instance(), &runNext);
}

} // namespace

void TextWarmup::start()
{
    Turns &t = turns();
    if (t.started)
        return;
    t.started = true;
    QList<std::function<void()>> first;
    // The toolkit sets input fields up once, at the first one made.
    first.append([] { delete new KvInput; });
    for (const double size : kSizes)
        for (const int weight : kWeights)
            first.append([size, weight] { drawSample(appFont(size, weight)); });
    // The pictures of the rows' action buttons, on most lists.
    for (const bool small : {true, false})
        first.append([small] {
            for (const QString &label : {u"🗑"_s, u"✎"_s, u"➕"_s}) {
                KvButton button(label);
                button.setSmall(small);
                button.grab();
            }
        });
    t.left = first + t.left;
    t.running = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &runNext);
}

void TextWarmup::add(std::function<void()> turn)
{
    Turns &t = turns();
    t.left.append(std::move(turn));
    t.done = false;
    if (t.started && !t.running) {
        t.running = true;
        QTimer::singleShot(0, QCoreApplication::instance(), &runNext);
    }
}

bool TextWarmup::done()
{
    return turns().done;
}

} // namespace vamlor::ui
