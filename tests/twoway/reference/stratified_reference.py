"""Reference values of the stratified tests, written from the papers' formulas in mpmath at 30
digits with its own matrix solver and root finder.

Mantel & Haenszel (1959); Landis, Heyman & Koch (1978) for the generalized statistic; Robins,
Breslow & Greenland (1986) for the interval; Breslow & Day (1980) with Tarone (1985).
Run: python3 stratified_reference.py
"""
import mpmath as mp

mp.mp.dps = 30

# Agresti (2002), Categorical Data Analysis, 2nd ed., Table 6.9: eight centres, treatment
# (drug, control) by response (success, failure).
CENTRES = [[[11, 25], [10, 27]], [[16, 4], [22, 10]], [[14, 5], [7, 12]], [[2, 14], [1, 16]],
           [[6, 11], [0, 12]], [[1, 10], [0, 10]], [[1, 4], [1, 8]], [[4, 2], [6, 1]]]

# Three strata of 2 x 3 tables, and an empty-column stratum that is left out.
WIDE = [[[10, 5, 3], [4, 8, 9]], [[7, 7, 2], [3, 6, 10]], [[12, 4, 4], [6, 6, 7]], [[3, 0, 2], [4, 0, 1]]]


def filled(s):
    return all(sum(r) > 0 for r in s) and all(sum(r[j] for r in s) > 0 for j in range(len(s[0])))


def general(strata):
    strata = [s for s in strata if filled(s)]
    R, C = len(strata[0]), len(strata[0][0])
    dim = (R - 1) * (C - 1)
    G = mp.matrix(dim, 1)
    V = mp.matrix(dim, dim)
    for s in strata:
        n = mp.mpf(sum(map(sum, s)))
        pr = [sum(r) / n for r in s]
        pc = [sum(r[j] for r in s) / n for j in range(C)]
        idx = [(r, c) for r in range(R - 1) for c in range(C - 1)]
        for a, (r, c) in enumerate(idx):
            G[a] += s[r][c] - n * pr[r] * pc[c]
            for b, (r2, c2) in enumerate(idx):
                vr = (pr[r] if r == r2 else 0) - pr[r] * pr[r2]
                vc = (pc[c] if c == c2 else 0) - pc[c] * pc[c2]
                V[a, b] += n * n / (n - 1) * vr * vc
    x = mp.lu_solve(V, G)
    return sum(G[i] * x[i] for i in range(dim))


def two_by_two(strata):
    strata = [s for s in strata if filled(s)]
    dev = var = 0
    R = S = PR = PSQR = QS = 0
    for s in strata:
        (a, b), (c, d) = [[mp.mpf(x) for x in r] for r in s]
        n = a + b + c + d
        dev += a - (a + b) * (a + c) / n
        var += (a + b) * (c + d) * (a + c) * (b + d) / (n * n * (n - 1))
        Rh, Sh, Ph, Qh = a * d / n, b * c / n, (a + d) / n, (b + c) / n
        R += Rh; S += Sh; PR += Ph * Rh; PSQR += Ph * Sh + Qh * Rh; QS += Qh * Sh
    cmh = dev ** 2 / var
    cmhc = (abs(dev) - mp.mpf(1) / 2) ** 2 / var
    psi = R / S
    v = PR / (2 * R * R) + PSQR / (2 * R * S) + QS / (2 * S * S)
    h = mp.mpf('1.959963984540054') * mp.sqrt(v)
    bd = sa = sf = sv = 0
    for s in strata:
        (a, b), (c, d) = [[mp.mpf(x) for x in r] for r in s]
        n1, n2, m1 = a + b, c + d, a + c
        lo, hi = max(0, m1 - n2), min(n1, m1)
        f = mp.findroot(lambda t: t * (n2 - m1 + t) - psi * (n1 - t) * (m1 - t), ((lo + hi) / 2), tol=1e-40)
        vf = 1 / (1 / f + 1 / (n1 - f) + 1 / (m1 - f) + 1 / (n2 - m1 + f))
        bd += (a - f) ** 2 / vf; sa += a; sf += f; sv += vf
    return cmh, cmhc, psi, psi * mp.exp(-h), psi * mp.exp(h), bd, bd - (sa - sf) ** 2 / sv, len(strata) - 1


if __name__ == "__main__":
    print("centres general", mp.nstr(general(CENTRES), 15))
    for label, value in zip(["CMH", "CMH corrected", "OR", "lower", "upper", "BD", "Tarone", "df"], two_by_two(CENTRES)):
        print(" ", label, mp.nstr(value, 15))
    print("wide general", mp.nstr(general(WIDE), 15))
