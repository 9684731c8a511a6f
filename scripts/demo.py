"""A short tour of _tolvane_py on its two built-in datasets."""

from pathlib import Path

import numpy as np

import _tolvane_py as tv

CUTOFF = 2.5  # |residual| / scale beyond this flags a row
QUANTILE = 0.975  # multivariate rows are flagged beyond the √χ²_p cut-off at this probability
ROOT = Path(__file__).resolve().parent.parent
FIGURE = ROOT / "build" / "demo" / "stars.png"


def with_intercept(x):
    return np.column_stack([np.ones(x.shape[0]), x])


def flagged(residuals, scale):
    return [i + 1 for i, r in enumerate(residuals) if abs(r) / scale > CUTOFF]


def fmt(values):
    return "[" + ", ".join(f"{v:9.4f}" for v in values) + "]"


def regression_table(title, names, x, y, extra=()):
    xi = with_intercept(x)
    fits = [
        ("least squares", tv.MEstimator(loss=tv.least_squares()).fit(xi, y)),
        ("M (Huber)", tv.MEstimator().fit(xi, y)),
        ("S (Tukey 1.547)", tv.SEstimator().fit(xi, y)),
        ("MM (Tukey 4.685)", tv.MMEstimator().fit(xi, y)),
        ("LTS", tv.Lts().fit(xi, y)),
    ]
    print(f"\n{title}: {len(y)} rows; coefficients {', '.join(['intercept', *names])}")
    print(f"  rows flagged where |residual| / scale > {CUTOFF} (counted from 1)")
    print(f"  {'estimator':<17} {'coefficients':<{11 * (len(names) + 1)}} {'scale':>8}  {'bdp':>5}  flagged")
    for label, fit in fits:
        coef = fit.coefficients
        print(f"  {label:<17} {fmt(coef)} {fit.scale:8.4f}  {fit.breakdown_point:5.3f}  "
              f"{flagged(fit.residuals, fit.scale)}")
    for label, coef, scale, bdp, resid in extra:
        print(f"  {label:<17} {fmt(coef)} {scale:8.4f}  {bdp:5.3f}  {flagged(resid, scale)}")


def theil_sen_row(x, y):
    fit = tv.theil_sen(x[:, 0].tolist(), y.tolist())
    resid = y - (fit.intercept + fit.slope * x[:, 0])
    scale = tv.mad().scale(resid.tolist())
    return ("Theil-Sen", [fit.intercept, fit.slope], scale, fit.breakdown_point(), resid)


def rows_over(flags):
    return [i + 1 for i, flag in enumerate(flags) if flag]


def tyler_flags(fit, p):
    # Tyler's shape has determinant 1, so its distances carry no scale; put them
    # on the χ² scale through their median before applying the cut-off.
    squared = fit.distances**2
    scaled = squared * (tv.distance_cutoff(p, 0.5) ** 2 / np.median(squared))
    return tv.outlier_flags(np.sqrt(scaled), p, QUANTILE)


def located(fit):
    return fit.location, fit.outliers(QUANTILE)


def scatter_table(title, data):
    n, p = data.shape
    mean, cov = tv.classical_covariance(data)
    mcd = tv.Mcd().fit(data)
    tyler = tv.Tyler().fit(data)
    rows = [
        ("classical", mean, tv.outlier_flags(tv.mahalanobis_distances(data, mean, cov), p, QUANTILE)),
        ("MCD (reweighted)", *located(mcd)),
        ("OGK (Qn)", *located(tv.Ogk().fit(data))),
        ("M-scatter (Huber)", *located(tv.MScatter().fit(data))),
        ("Tyler (median-scaled)", tyler.location, tyler_flags(tyler, p)),
    ]
    print(f"\n{title}: {n} rows, {p} variables")
    print(f"  rows flagged beyond the {QUANTILE} cut-off sqrt(chi2_{p}) = {tv.distance_cutoff(p, QUANTILE):.4f}"
          " (counted from 1)")
    print(f"  {'estimator':<22} {'location':<{11 * p}} flagged")
    for label, location, flags in rows:
        print(f"  {label:<22} {fmt(location)} {rows_over(flags)}")
    print(f"  MCD: support of {mcd.coverage} rows (h), breakdown point {mcd.breakdown_point:.3f}, "
          f"log det of the raw subset covariance {mcd.objective:.4f}")
    robust = [set(rows_over(flags)) for _, _, flags in rows[1:]]
    agreed = sorted(set.intersection(*robust))
    print(f"  flagged by all {len(robust)} robust fits: {agreed if agreed else 'no row'}", end="")
    votes = {row: sum(row in r for r in robust) for row in sorted(set.union(*robust)) if row not in agreed}
    print("; by some: " + ", ".join(f"{row} ({k} of {len(robust)})" for row, k in votes.items()) if votes else "")


def ellipse(location, scatter, radius, points=200):
    angles = np.linspace(0.0, 2.0 * np.pi, points)
    circle = radius * np.vstack([np.cos(angles), np.sin(angles)])
    return location[:, None] + np.linalg.cholesky(scatter) @ circle


def stars_figure(stars):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    te, light = stars[:, 0], stars[:, 1]
    design = with_intercept(stars[:, :1])
    lines = [
        ("least squares", tv.MEstimator(loss=tv.least_squares()).fit(design, light).coefficients, "tab:red", "-"),
        ("MM", tv.MMEstimator().fit(design, light).coefficients, "tab:blue", "-"),
        ("LTS", tv.Lts().fit(design, light).coefficients, "tab:green", "--"),
    ]
    mean, cov = tv.classical_covariance(stars)
    mcd = tv.Mcd().fit(stars)
    radius = tv.distance_cutoff(2, QUANTILE)
    flagged = np.array(mcd.outliers(QUANTILE))

    fig, ax = plt.subplots(figsize=(10.0, 6.0))
    ax.scatter(te[~flagged], light[~flagged], s=22, color="0.25", label="stars")
    ax.scatter(te[flagged], light[flagged], s=70, marker="*", color="tab:orange", edgecolor="black",
               linewidth=0.5, zorder=3, label=f"flagged by the MCD at {QUANTILE}")
    for i in np.flatnonzero(flagged):
        ax.annotate(str(i + 1), (te[i], light[i]), textcoords="offset points", xytext=(7, -3), fontsize=8)
    grid = np.linspace(te.min() - 0.1, te.max() + 0.1, 2)
    for label, (intercept, slope), color, style in lines:
        ax.plot(grid, intercept + slope * grid, color=color, linestyle=style, label=f"{label} line")
    for label, location, scatter, color in [("classical", mean, cov, "tab:red"),
                                            ("MCD", mcd.location, mcd.scatter, "tab:blue")]:
        outline = ellipse(location, scatter, radius)
        ax.plot(outline[0], outline[1], color=color, linestyle=":", linewidth=1.8,
                label=f"97.5% tolerance ellipse, {label}")
    # The lines run on below the stars; show the region of the data and the ellipses.
    ax.set_ylim(light.min() - 0.8, light.max() + 0.5)
    ax.set_xlabel("log.Te (log effective surface temperature)")
    ax.set_ylabel("log.light (log light intensity)")
    ax.set_title("Star cluster CYG OB1: 47 stars")
    ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), fontsize=8, frameon=False)
    FIGURE.parent.mkdir(parents=True, exist_ok=True)
    fig.tight_layout()
    fig.savefig(FIGURE, dpi=120)
    plt.close(fig)


def main():
    print(f"_tolvane_py {tv.__version__}")

    print("\nLosses: Gaussian efficiency of an M-estimator using each")
    for loss in (tv.least_squares(), tv.l1(), tv.huber(), tv.tukey(), tv.cauchy(),
                 tv.welsch(), tv.andrews(), tv.hampel()):
        sup = "unbounded" if loss.rho_sup is None else f"sup rho = {loss.rho_sup:.4f}"
        print(f"  {repr(loss):<28} efficiency {loss.gaussian_efficiency():.4f}   {sup}")

    x, y = tv.datasets.stackloss()
    print("\nScale of the stack loss y:")
    for est in (tv.mad(), tv.qn(), tv.sn(), tv.huber_proposal2()):
        print(f"  {repr(est):<52} {est.scale(y):.4f}")
    print(f"  {'standard deviation':<52} {np.std(y, ddof=1):.4f}")

    print("\nLocation of the stack loss y:")
    print(f"  mean {np.mean(y):.4f}   median {np.median(y):.4f}   "
          f"M (Huber) {tv.m_location(y).estimate:.4f}   "
          f"10% trimmed {tv.trimmed_mean(y, 0.1):.4f}   "
          f"Hodges-Lehmann {tv.hodges_lehmann(y).estimate:.4f}")

    regression_table("Stack loss", ["air flow", "water temp", "acid conc"], x, y)

    x, y = tv.datasets.stars_cyg()
    regression_table("Stars CYG OB1 (log.light on log.Te)", ["log.Te"], x, y,
                     extra=[theil_sen_row(x, y)])
    print("\n  The giant stars are cases 11, 20, 30 and 34: least squares is pulled toward them")
    print("  (negative slope); the high-breakdown fits follow the main sequence and flag them.")

    x, y = tv.datasets.stackloss()
    scatter_table("Stack loss, all four columns", np.column_stack([x, y]))
    x, y = tv.datasets.stars_cyg()
    stars = np.column_stack([x, y])
    scatter_table("Stars CYG OB1 (log.Te, log.light)", stars)
    stars_figure(stars)
    print("\n  Tyler's shape has determinant 1, so its distances carry no scale; the table puts them")
    print("  on the chi-square scale through their median before applying the cut-off.")
    print(f"\n  Figure: {FIGURE.relative_to(ROOT)} (the stars with the least-squares, MM and LTS lines and the\n"
          f"  {QUANTILE:.1%} tolerance ellipses of the classical and the MCD estimates)")


if __name__ == "__main__":
    main()
