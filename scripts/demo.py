"""A short tour of _tolvane_py on its two built-in datasets."""

import numpy as np

import _tolvane_py as tv

CUTOFF = 2.5  # |residual| / scale beyond this flags a row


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


if __name__ == "__main__":
    main()
