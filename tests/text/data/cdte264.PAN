PVObject_=pvModule
  Version=7.2
  PVObject_Commercial=pvCommercial
    Manufacturer=Oriselle Test Modules
    Model=OT-264C 480
  End of PVObject pvCommercial

  Technol=mtCdTe
  NCelS=264
  NCelP=1
  NDiode=1
  Isc=2.62
  Voc=225.4
  Imp=2.49
  Vmp=192.8
  muISC=1.048
  muVocSpec=-631.12
  muPmpReq=-0.32
  RShunt=50100
  Rp_0=50100
  Rp_Exp=5.5
  RSerie=2.656
  Gamma=1.204
  D2MuTau=0.36
  OperPoints, list of=1 tOperPoint
    Point_1=False,800,25.0,0.29,0.00,0.000,0.000,0.00
  End of List OperPoints
End of PVObject pvModule
