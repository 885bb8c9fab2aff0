PVObject_=pvModule
  Version=7.2
  Flags=$00900243

  PVObject_Commercial=pvCommercial
    Comment=Test module of the Oriselle suite
    Flags=$0041
    Manufacturer=Oriselle Test Modules
    Model=OT-60M 270
    DataSource=Made up for the tests
    Width=0.992
    Height=1.650
    Remarks, Count=2
      Str_1=60 monocrystalline cells
      Str_2
    End of Remarks
  End of PVObject pvCommercial

  Technol=mtSiMono
  NCelS=60
  NCelP=1
  NDiode=3
  GRef=1000
  TRef=25.0
  PNom=270.0
  Isc=9.113
  Voc=39.35
  Imp=8.488
  Vmp=31.81
  muISC=4.37
  muVocSpec=-118
  muPmpReq=-0.427
  RShunt=190
  Rp_0=1900
  Rp_Exp=5.50
  RSerie=0.340
  Gamma=1.016
  muGamma=-0.0007
  VMaxIEC=1000
  CellArea=238.6

  PVObject_IAM=pvIAM
    Flags=$00
    IAMMode=UserProfile
    IAMProfile=TCubicProfile
      NPtsMax=9
      NPtsEff=3
      Point_1=0.0,1.00000
      Point_2=60.0,0.96000
      Point_3=90.0,0.00000
    End of TCubicProfile
  End of PVObject pvIAM
End of PVObject pvModule
