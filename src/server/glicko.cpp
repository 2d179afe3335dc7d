/*
 * Computes a player's new Glicko-2 rating from a set of results. glickoUpdate converts to the
 * internal scale, sums over the opponents, has newVolatility solve for the volatility, and
 * converts back.
 */
#include "server/glicko.h"

#include <cmath>

namespace {

// 400 / ln 10, the factor between the public scale around 1500 and the internal one around 0.
constexpr double Scale = 173.7178;
constexpr double Pi = 3.14159265358979323846;
constexpr double Epsilon = 1e-6;

// Weight of a result: 1 for an opponent with deviation 0, less the more uncertain that opponent's
// rating is.
double g(double phi) { return 1 / std::sqrt(1 + 3 * phi * phi / (Pi * Pi)); }

double expected(double mu, double muJ, double phiJ) { return 1 / (1 + std::exp(-g(phiJ) * (mu - muJ))); }

// The new volatility: the root of f by the Illinois method, as the
// algorithm's author gives it.
double newVolatility(double phi, double sigma, double delta, double v, double tau) {
    const double a = std::log(sigma * sigma);
    auto f = [&](double x) {
        double ex = std::exp(x), d = phi * phi + v + ex;
        return ex * (delta * delta - phi * phi - v - ex) / (2 * d * d) - (x - a) / (tau * tau);
    };
    double lo = a, hi;
    if (delta * delta > phi * phi + v) {
        hi = std::log(delta * delta - phi * phi - v);
    } else {
        // Steps down by tau until f is no longer negative, so that the root lies between the two
        // bounds.
        int k = 1;
        while (f(a - k * tau) < 0 && k < 1000) ++k;
        hi = a - k * tau;
    }
    double fLo = f(lo), fHi = f(hi);
    for (int i = 0; i < 100 && std::fabs(hi - lo) > Epsilon; ++i) {
        double c = lo + (lo - hi) * fLo / (fHi - fLo), fC = f(c);
        if (fC * fHi <= 0) {
            lo = hi;
            fLo = fHi;
        } else {
            // Halving the kept end's value stops the search from creeping in from one side.
            fLo /= 2;
        }
        hi = c;
        fHi = fC;
    }
    // The search runs over ln(sigma^2), so half of it gives sigma back.
    return std::exp(lo / 2);
}

}  // namespace

Glicko glickoUpdate(const Glicko& player, const GlickoGame* games, int count, double tau) {
    double mu = (player.rating - 1500) / Scale, phi = player.deviation / Scale;
    Glicko out = player;
    // Without games only the deviation grows; rating and volatility stay.
    if (count <= 0) {
        out.deviation = std::sqrt(phi * phi + player.volatility * player.volatility) * Scale;
        return out;
    }
    double vInverse = 0, sum = 0;
    for (int i = 0; i < count; ++i) {
        double muJ = (games[i].rating - 1500) / Scale, phiJ = games[i].deviation / Scale;
        double e = expected(mu, muJ, phiJ), gj = g(phiJ);
        vInverse += gj * gj * e * (1 - e);
        sum += gj * (games[i].score - e);
    }
    double v = 1 / vInverse, delta = v * sum;
    double sigma = newVolatility(phi, player.volatility, delta, v, tau);
    double phiStar = std::sqrt(phi * phi + sigma * sigma);
    double phiNew = 1 / std::sqrt(1 / (phiStar * phiStar) + 1 / v);
    out.rating = 1500 + Scale * (mu + phiNew * phiNew * sum);
    out.deviation = Scale * phiNew;
    out.volatility = sigma;
    return out;
}
