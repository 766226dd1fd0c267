SELECT Max(Prod.ProdNo) AS ID, Max(Prod.EANItmNo) AS BarCode, Max(Prod.Descr) AS Description,
       Max(PrDcMat.SalePr) AS Price, Max(Prod.ProdPrGr) AS ProdPrGr, Max(Prod.ProdPrG2) AS ProdPrG2,
       Max(PrDcMat.CstPr) AS CostPrice, 1 AS Factor, 1 AS DefaultQty, 0 AS DefaultDiscount, 0 AS ExcDisc,
       CASE Max(Prod.ProdGr) WHEN 0 THEN 3 ELSE Max(TaxAcInf.VatNo) END AS VATCode,
       CASE Max(Prod.ProcMt & 32768) WHEN 32768 THEN 1 ELSE 0 END AS UseSN,
       CASE Max(Prod.ProdGr) WHEN 0 THEN 0 ELSE Max(TaxAcInf.ObSaleAc) END AS SalesAccount,
       CASE Max(Prod.ProdGr) WHEN 0 THEN 0 ELSE Max(TaxAcInf.DbPrCst) END AS DebitCostAccount,
       CASE Max(Prod.ProdGr) WHEN 0 THEN 0 ELSE Max(TaxAcInf.CrPrCst) END AS CreditCostAccount,
       coalesce(Max(StcBal.Bal), 0) AS StockBalance
FROM Prod
LEFT JOIN PrDcMat ON PrDcMat.ProdNo = Prod.ProdNo
JOIN TaxAcInf ON TaxAcInf.ProdGr = CASE Prod.ProdGr WHEN 0 THEN 1 ELSE Prod.ProdGr END
LEFT JOIN StcBal ON StcBal.ProdNo = Prod.ProdNo
                AND StcBal.StcNo = CASE Prod.NrmStc WHEN 0 THEN 1 ELSE Prod.NrmStc END
WHERE Prod.Descr IS NOT NULL
GROUP BY Prod.ProdNo
ORDER BY Prod.ProdNo
