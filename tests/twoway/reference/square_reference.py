"""Reference values of the square-table statistics, at 30 digits in mpmath.

Quasi-symmetry is fitted here by Newton-Raphson on the Poisson log-linear model (symmetric pair
terms plus row terms), not by iterative proportional fitting, and its adjusted residuals come
from that fit's hat matrix. Stuart-Maxwell, Bowker and kappa (Fleiss, Cohen & Everitt, 1969,
for the standard errors) are written from their definitions.
Run: python3 square_reference.py
"""
import mpmath as mp

mp.mp.dps = 30

# Stuart (1955): unaided distance vision of 7477 women, right eye (rows) by left eye (columns),
# as in Agresti (2002), Categorical Data Analysis, 2nd ed., Table 10.6.
VISION = [[1520, 266, 124, 66], [234, 1512, 432, 78], [117, 362, 1772, 205], [36, 82, 179, 492]]
# Holmquist et al. (1967): two pathologists' ratings of 118 slides, Agresti (2002), Table 10.8.
PATHOLOGISTS = [[22, 2, 2, 0, 0], [5, 7, 14, 0, 0], [0, 2, 36, 0, 0], [0, 1, 14, 7, 0], [0, 0, 3, 0, 3]]


def bowker(n):
    R = len(n)
    s = df = 0
    for i in range(R):
        for j in range(i + 1, R):
            if n[i][j] + n[j][i] > 0:
                s += mp.mpf(n[i][j] - n[j][i]) ** 2 / (n[i][j] + n[j][i])
                df += 1
    return s, df


def stuart_maxwell(n):
    R = len(n)
    d = mp.matrix(R - 1, 1)
    S = mp.matrix(R - 1, R - 1)
    for i in range(R - 1):
        d[i] = sum(n[i]) - sum(n[k][i] for k in range(R))
        for j in range(R - 1):
            S[i, j] = (sum(n[i]) + sum(n[k][i] for k in range(R)) - 2 * n[i][i]) if i == j else -(n[i][j] + n[j][i])
    x = mp.lu_solve(S, d)
    return sum(d[i] * x[i] for i in range(R - 1))


def g2(n, m):
    return 2 * sum(n[i][j] * mp.log(n[i][j] / m[i][j]) for i in range(len(n)) for j in range(len(n)) if n[i][j] > 0)


def symmetry_fit(n):
    R = len(n)
    return [[mp.mpf(n[i][j] + n[j][i]) / 2 for j in range(R)] for i in range(R)]


def quasi_symmetry(n):
    R = len(n)
    pairs = [(i, j) for i in range(R) for j in range(i, R)]
    cols = len(pairs) + R - 1
    cells = [(i, j) for i in range(R) for j in range(R)]

    def x(i, j):
        v = [0] * cols
        v[pairs.index((min(i, j), max(i, j)))] = 1
        if i > 0:
            v[len(pairs) + i - 1] = 1
        return v

    X = [x(i, j) for i, j in cells]
    beta = mp.matrix(cols, 1)
    for c in range(len(pairs)):
        i, j = pairs[c]
        beta[c] = mp.log(mp.mpf(n[i][j] + n[j][i]) / 2)
    for _ in range(50):
        mu = [mp.exp(sum(X[k][c] * beta[c] for c in range(cols))) for k in range(len(cells))]
        y = [n[i][j] for i, j in cells]
        I = mp.matrix(cols, cols)
        U = mp.matrix(cols, 1)
        for k in range(len(cells)):
            for a in range(cols):
                if X[k][a]:
                    U[a] += (y[k] - mu[k]) * X[k][a]
                    for b in range(cols):
                        if X[k][b]:
                            I[a, b] += mu[k] * X[k][a] * X[k][b]
        beta += mp.lu_solve(I, U)
    mu = [mp.exp(sum(X[k][c] * beta[c] for c in range(cols))) for k in range(len(cells))]
    Iinv = I ** -1
    m = [[mu[i * R + j] for j in range(R)] for i in range(R)]
    adj = [[None] * R for _ in range(R)]
    for k, (i, j) in enumerate(cells):
        h = mu[k] * sum(X[k][a] * Iinv[a, b] * X[k][b] for a in range(cols) for b in range(cols))
        adj[i][j] = (n[i][j] - mu[k]) / mp.sqrt(mu[k] * (1 - h)) if 1 - h > mp.mpf(10) ** -20 else 0
    return m, adj


def kappa(n, kind):
    R = len(n)
    N = mp.mpf(sum(map(sum, n)))
    p = [[x / N for x in r] for r in n]
    pr = [sum(r) for r in p]
    pc = [sum(p[i][j] for i in range(R)) for j in range(R)]
    w = [[1 if i == j else 0 for j in range(R)] for i in range(R)] if kind == 0 else \
        [[1 - (mp.mpf(abs(i - j)) / (R - 1)) ** kind for j in range(R)] for i in range(R)]
    po = sum(w[i][j] * p[i][j] for i in range(R) for j in range(R))
    pe = sum(w[i][j] * pr[i] * pc[j] for i in range(R) for j in range(R))
    k = (po - pe) / (1 - pe)
    wi = [sum(pc[j] * w[i][j] for j in range(R)) for i in range(R)]
    wj = [sum(pr[i] * w[i][j] for i in range(R)) for j in range(R)]
    s = sum(p[i][j] * (w[i][j] * (1 - pe) - (wi[i] + wj[j]) * (1 - po)) ** 2 for i in range(R) for j in range(R))
    var = (s - (po * pe - 2 * pe + po) ** 2) / (N * (1 - pe) ** 4)
    return k, mp.sqrt(var)


if __name__ == "__main__":
    for name, n in [("vision", VISION), ("pathologists", PATHOLOGISTS)]:
        print(name)
        b, df = bowker(n)
        print("  Bowker", mp.nstr(b, 15), df)
        print("  Stuart-Maxwell", mp.nstr(stuart_maxwell(n), 15))
        gs = g2(n, symmetry_fit(n))
        print("  G2(S)", mp.nstr(gs, 15))
        if name == "vision":
            m, adj = quasi_symmetry(n)
            gqs = g2(n, m)
            print("  G2(QS)", mp.nstr(gqs, 15), " difference", mp.nstr(gs - gqs, 15))
            print("  QS fitted row 1", [mp.nstr(v, 12) for v in m[0]])
            print("  QS adjusted row 1", [mp.nstr(v, 12) for v in adj[0]])
            print("  QS adjusted row 2", [mp.nstr(v, 12) for v in adj[1]])
        for kind, label in [(0, "kappa"), (1, "linear"), (2, "quadratic")]:
            k, se = kappa(n, kind)
            print("  %s %s %s" % (label, mp.nstr(k, 15), mp.nstr(se, 15)))
