#include <brimsel_core/theory/quadrature.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

#include <brimsel_core/fault.hpp>

namespace brimsel_core::theory {

// Golub-Welsch: the nodes are the eigenvalues of the Jacobi matrix of the
// probabilists' Hermite polynomials (zero diagonal, off-diagonal sqrt(k)), the
// weights the squared first components of its unit eigenvectors. The
// eigenproblem is solved by the implicit QL method with Wilkinson-style shifts
// (tqli), rotating only the first row of the eigenvector matrix.
GaussHermiteRule gauss_hermite(std::size_t n) {
    if (n == 0) fault("gauss_hermite requires n >= 1");

    std::vector<double> d(n, 0.0);
    std::vector<double> e(n, 0.0);
    std::vector<double> z(n, 0.0);
    for (std::size_t k = 0; k + 1 < n; ++k) e[k] = std::sqrt(static_cast<double>(k + 1));
    z[0] = 1.0;

    for (std::size_t l = 0; l < n; ++l) {
        int sweeps = 0;
        for (;;) {
            // A negligible off-diagonal element splits the matrix at m.
            std::size_t m = l;
            for (; m + 1 < n; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (sweeps == 50) fault("gauss_hermite: QL failed to converge");

            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::hypot(g, 1.0);
            g = (d[m] - d[l]) + e[l] / (g + std::copysign(std::fabs(r), g));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool deflated = false;
            for (std::size_t i = m; i-- > l;) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = std::hypot(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // Underflow: the matrix splits; restart the search.
                    d[i + 1] = d[i + 1] - p;
                    e[m] = 0.0;
                    deflated = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + (2.0 * c) * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                const double zi = z[i];
                const double zi1 = z[i + 1];
                z[i] = c * zi - s * zi1;
                z[i + 1] = c * zi1 + s * zi;
            }
            if (!deflated) {
                d[l] = d[l] - p;
                e[l] = g;
                e[m] = 0.0;
            }
            ++sweeps;
        }
    }

    for (double v : d) {
        if (std::isnan(v)) fault("gauss_hermite: a node is NaN and cannot be ordered");
    }
    std::vector<std::size_t> idx(n);
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t i, std::size_t j) { return d[i] < d[j]; });

    GaussHermiteRule rule;
    rule.nodes.resize(n);
    rule.weights.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        rule.nodes[k] = d[idx[k]];
        rule.weights[k] = z[idx[k]] * z[idx[k]];
    }
    return rule;
}

const GaussHermiteRule& cached_gauss_hermite(std::size_t n) {
    static std::mutex mutex;
    // Rules are never erased, so references handed out stay valid.
    static std::map<std::size_t, std::unique_ptr<const GaussHermiteRule>> rules;
    const std::lock_guard lock(mutex);
    auto& slot = rules[n];
    if (!slot) slot = std::make_unique<const GaussHermiteRule>(gauss_hermite(n));
    return *slot;
}

}  // namespace brimsel_core::theory
