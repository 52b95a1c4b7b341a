/*
 * Holds replaceable sources for the date and the moment, each kept in a function-local static; an
 * empty function makes today() and now() fall back to the system clock.
 */
#include "Clock.h"

namespace {
std::function<QDate()> &source()
{
    static std::function<QDate()> s;
    return s;
}

std::function<QDateTime()> &nowSource()
{
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDate Clock::today()
{
    // The source is called on every request, so a fixed date holds until it is replaced.
    return source() ? source()() : QDate::currentDate();
}

void Clock::setTodaySource(std::function<QDate()> s)
{
    source() = std::move(s);
}

QDateTime Clock::now()
{
    return nowSource() ? nowSource()() : QDateTime::currentDateTime();
}

void Clock::setNowSource(std::function<QDateTime()> s)
{
    nowSource() = std::move(s);
}
