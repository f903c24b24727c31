"""Reference p values of adjusted residuals and their Holm adjustment (Holm, 1979), at 30 digits.

The adjusted residual of a cell under independence is (O - E) / sqrt(E (1 - R/N) (1 - C/N));
its two-sided p is erfc(|z| / sqrt 2); Holm multiplies the k-th smallest of m p values by
m - k + 1 and keeps the sequence from falling.  Run: python3 residual_p_reference.py
"""
import mpmath as mp

mp.mp.dps = 30
rows = [[10, 5, 30], [20, 25, 5], [12, 11, 14]]
N = sum(map(sum, rows))
R = [sum(r) for r in rows]
C = [sum(r[j] for r in rows) for j in range(3)]
ps = []
for i in range(3):
    for j in range(3):
        E = mp.mpf(R[i]) * C[j] / N
        z = (rows[i][j] - E) / mp.sqrt(E * (1 - mp.mpf(R[i]) / N) * (1 - mp.mpf(C[j]) / N))
        ps.append((mp.erfc(abs(z) / mp.sqrt(2)), i + 1, j + 1, z))
ps.sort()
m = len(ps)
run = 0
for k, (p, i, j, z) in enumerate(ps):
    run = max(run, min(1, (m - k) * p))
    print("{%d, %d, %.15g, %.15g, %.15g}," % (i, j, float(z), float(p), float(run)))
