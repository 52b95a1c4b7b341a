#pragma once

#include <cmath>
#include <vector>

// The sum of doubles as if added exactly and rounded once at the end
// (Shewchuk's partials, as Python's math.fsum): what a kept total is
// compared with, and what it starts from. Finite values only.
class TExactSum
{
public:
    void add(double x)
    {
        std::size_t kept = 0;
        for (double y : m_partials) {
            if (std::fabs(x) < std::fabs(y))
                std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0)
                m_partials[kept++] = lo;
            x = hi;
        }
        m_partials.resize(kept);
        m_partials.push_back(x);
    }

    double value() const
    {
        std::size_t n = m_partials.size();
        if (n == 0)
            return 0.0;
        double hi = m_partials[--n];
        double lo = 0.0;
        while (n > 0) {
            const double x = hi;
            const double y = m_partials[--n];
            hi = x + y;
            lo = y - (hi - x);
            if (lo != 0.0)
                break;
        }
        // Half-way cases round to even on the exact value, not on the
        // partials' last sum.
        if (n > 0 && ((lo < 0 && m_partials[n - 1] < 0) || (lo > 0 && m_partials[n - 1] > 0))) {
            const double y = lo * 2;
            const double x = hi + y;
            if (y == x - hi)
                hi = x;
        }
        return hi;
    }

private:
    std::vector<double> m_partials;
};
