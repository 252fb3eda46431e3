#include "forms/powerpc.h"

void CPowerPC::GridCoef2PC(const CGridPowerCoef& src, const CGrid* pGrid) { ProjectGrid(src, pGrid); }

void CPowerPC::StatSumPower(const CPowerPC& x, const CPowerPC& y) { SumForm(x, y); }

void CPowerPC::StatSubPower(const CPowerPC& x, const CPowerPC& y) { SubForm(x, y); }
