SELECT ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, R1, R2, R3, R4, R5, R6,
       SalePr, CstPr, PurcPr, SaleDcP, SaleDcAm, Fixed
FROM PrDcMat
WHERE CustPrGr IS NOT NULL
ORDER BY LnNo
