#pragma once

#include "core/js/value.h"
#include "models/on_duty/on_duty_view.h"
#include "ui/print/print_fonts.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// The on-duty roster off the screen: the A4 door poster whose QR code opens
// the city's public page, and the 1080 x 1920 story images.
namespace vamlor::ui {

inline const QString kOnDutyPosterTitle = QStringLiteral("ملصق الصيدليات المناوبة");

struct OnDutyPoster
{
    QString area; // may be empty
    QString cityName;
    QString name; // under the poster; may be empty
    QString url;
};

// The poster as PDF (one A4 page), titled kOnDutyPosterTitle.
QByteArray onDutyPosterPdf(const OnDutyPoster &poster);
// Hands the poster to the print sink under kOnDutyPosterTitle.
QCoro::Task<> printOnDutyPoster(OnDutyPoster poster);

struct OnDutyStory
{
    QList<js::Record> entries;
    QString title; // after the city name; may be empty
    QString url;
    models::OnDutyView view;
    // Loaded where the story is made (the interface thread): the pictures
    // may then be drawn on any thread.
    PrintTheme theme = PrintFonts::theme();
};

// One 1080 x 1920 picture per 12 entries (at least one). Safe to call off the
// interface thread.
QList<QImage> onDutyStoryImages(const OnDutyStory &story);
// The same pages as PDF (1080 x 1920 points) and as PNG files' bytes.
QByteArray onDutyStoryPdf(const OnDutyStory &story);
QList<QByteArray> onDutyStoryPngs(const OnDutyStory &story);

} // namespace vamlor::ui
