"""Independent reference values for the association measures of a two-way table.

Each measure is written here straight from its definition as a function of the cell
proportions; its asymptotic standard error is the delta method taken numerically: mpmath
differentiates the measure with respect to every cell proportion at 30 digits, and
ASE² = (sum p φ² − (sum p φ)²) / N. No closed-form standard error is used, so agreement with
the program's formulas checks them.  Run: python3 association_reference.py
"""
import mpmath as mp

mp.mp.dps = 30


def margins(p):
    R, C = len(p), len(p[0])
    return [sum(p[i]) for i in range(R)], [sum(p[i][j] for i in range(R)) for j in range(C)]


def normalised(p):
    s = sum(sum(r) for r in p)
    return [[x / s for x in r] for r in p]


def chi_f(p):
    p = normalised(p)
    pr, pc = margins(p)
    return sum(p[i][j] ** 2 / (pr[i] * pc[j]) for i in range(len(p)) for j in range(len(p[0])))


def phi(p):
    return mp.sqrt(chi_f(p) - 1)


def cramers_v(p):
    return mp.sqrt((chi_f(p) - 1) / (min(len(p), len(p[0])) - 1))


def contingency(p):
    f = chi_f(p)
    return mp.sqrt((f - 1) / f)


def pairs(p):
    """Concordant and discordant pair proportions (each pair counted once) and the ties."""
    p = normalised(p)
    R, C = len(p), len(p[0])
    conc = disc = 0
    for i in range(R):
        for j in range(C):
            for k in range(i + 1, R):
                for l in range(C):
                    if l > j:
                        conc += p[i][j] * p[k][l]
                    elif l < j:
                        disc += p[i][j] * p[k][l]
    pr, pc = margins(p)
    untied_rows = 1 - sum(x * x for x in pr)
    untied_cols = 1 - sum(x * x for x in pc)
    return conc, disc, untied_rows, untied_cols


def gamma(p):
    c, d, _, _ = pairs(p)
    return (c - d) / (c + d)


def tau_b(p):
    c, d, ur, uc = pairs(p)
    return 2 * (c - d) / mp.sqrt(ur * uc)


def tau_c(p):
    c, d, _, _ = pairs(p)
    m = min(len(p), len(p[0]))
    return 2 * m * (c - d) / (m - 1)


def somers_cr(p):  # columns on rows: pairs untied on the rows
    c, d, ur, _ = pairs(p)
    return 2 * (c - d) / ur


def somers_rc(p):
    c, d, _, uc = pairs(p)
    return 2 * (c - d) / uc


def somers_sym(p):
    c, d, ur, uc = pairs(p)
    return 4 * (c - d) / (ur + uc)


def lambda_cr(p):  # predicting the column from the row
    p = normalised(p)
    _, pc = margins(p)
    return (sum(max(r) for r in p) - max(pc)) / (1 - max(pc))


def transpose(p):
    return [list(x) for x in zip(*p)]


def lambda_rc(p):
    return lambda_cr(transpose(p))


def lambda_sym(p):
    p = normalised(p)
    pr, pc = margins(p)
    rows = sum(max(r) for r in p)
    cols = sum(max(c) for c in transpose(p))
    return (rows + cols - max(pr) - max(pc)) / (2 - max(pr) - max(pc))


def entropies(p):
    p = normalised(p)
    pr, pc = margins(p)
    h = lambda xs: -sum(x * mp.log(x) for x in xs if x > 0)
    return h(pr), h(pc), h([x for r in p for x in r])


def u_cr(p):
    hx, hy, hxy = entropies(p)
    return (hx + hy - hxy) / hy


def u_rc(p):
    hx, hy, hxy = entropies(p)
    return (hx + hy - hxy) / hx


def u_sym(p):
    hx, hy, hxy = entropies(p)
    return 2 * (hx + hy - hxy) / (hx + hy)


def delta_ase(f, counts):
    n = sum(sum(r) for r in counts)
    p = [[mp.mpf(x) / n for x in r] for r in counts]
    R, C = len(p), len(p[0])
    grads = [[None] * C for _ in range(R)]
    for i in range(R):
        for j in range(C):
            def g(t, i=i, j=j):
                q = [row[:] for row in p]
                q[i][j] = q[i][j] + t
                return f(q)
            grads[i][j] = mp.diff(g, 0)
    mean = sum(p[i][j] * grads[i][j] for i in range(R) for j in range(C))
    square = sum(p[i][j] * grads[i][j] ** 2 for i in range(R) for j in range(C))
    return mp.sqrt((square - mean ** 2) / n)


def m2(counts):
    n = sum(sum(r) for r in counts)
    pts = [(i + 1, j + 1, counts[i][j]) for i in range(len(counts)) for j in range(len(counts[0]))]
    mu = sum(u * w for u, v, w in pts) / n
    mv = sum(v * w for u, v, w in pts) / n
    cov = sum((u - mu) * (v - mv) * w for u, v, w in pts)
    vu = sum((u - mu) ** 2 * w for u, v, w in pts)
    vv = sum((v - mv) ** 2 * w for u, v, w in pts)
    return (n - 1) * cov ** 2 / (vu * vv)


MEASURES = [("Phi", phi), ("CramersV", cramers_v), ("Contingency", contingency), ("Gamma", gamma),
            ("TauB", tau_b), ("TauC", tau_c), ("SomersRowsOnColumns", somers_rc),
            ("SomersColumnsOnRows", somers_cr), ("SomersSymmetric", somers_sym),
            ("LambdaRowsOnColumns", lambda_rc), ("LambdaColumnsOnRows", lambda_cr),
            ("LambdaSymmetric", lambda_sym), ("UncertaintyRowsOnColumns", u_rc),
            ("UncertaintyColumnsOnRows", u_cr), ("UncertaintySymmetric", u_sym)]

TABLES = {
    # Income (rows) by job satisfaction (columns), Agresti, Categorical Data Analysis (2002), Table 2.8.
    "job_satisfaction": [[1, 3, 10, 6], [2, 3, 10, 7], [1, 6, 14, 12], [0, 1, 9, 11]],
    # A 3 x 4 table whose row and column maxima are all unique, so that lambda is smooth.
    "three_by_four": [[20, 5, 3, 2], [4, 25, 6, 5], [3, 8, 30, 12]],
}

if __name__ == "__main__":
    for name, counts in TABLES.items():
        print(name)
        for label, f in MEASURES:
            p = [[mp.mpf(x) for x in r] for r in counts]
            print("  {%-26s %.12f, %.12f}," % ('"' + label + '",', float(f(p)), float(delta_ase(f, counts))))
        print("  M2 %.12f" % float(m2(counts)))
