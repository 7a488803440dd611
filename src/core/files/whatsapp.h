#pragma once

#include "core/js/value.h"

#include <QString>

// The WhatsApp click-to-chat link of a medicine refill reminder.
namespace vamlor::files {

// The address the links start with; the phone number follows as the path.
inline constexpr auto kWhatsappBase = "https://wa.me/";

// The link for a refill reminder record (customerName, customerPhone,
// itemName): the reminder message to the customer, naming the pharmacy by
// the `name` of pharmacySettings (the reminder's pharmacy's settings map),
// or "الصيدلية" when that is not set.
QString whatsappReminderLink(const js::Record &reminder, const js::Record &pharmacySettings);

// A phone number as WhatsApp wants it: digits only, in international form.
// Arabic-Indic and Extended Arabic-Indic digits count as digits; a leading
// international prefix "00" is dropped, and a national number's leading "0"
// becomes the Syrian country code 963. Null gives the empty text.
QString normalizePhoneForWhatsapp(const js::Value &value);

// The value's text between U+2068 FIRST STRONG ISOLATE and U+2069 POP
// DIRECTIONAL ISOLATE, so that a Latin name or a number inside the Arabic
// message keeps its own direction and leaves the sentence's order alone.
QString bidiIsolate(const js::Value &value);

} // namespace vamlor::files
