// The main window: the coordinate file, the drawing-command file, the default
// colour, the radius, the scale and the thinning, and the start of a
// conversion.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"
#include "system/files.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm {
 public:
  // Conversions read and write through `files`.
  TForm1(vcl::TApplication& application, ptconv::FileSystem& files);

  vcl::TPanel Panel1;
  vcl::TLabel Label1;
  vcl::TEdit Edit1;
  vcl::TButton Button1;
  vcl::TPanel Panel2;
  vcl::TLabel Label3;
  vcl::TPanel Panel4;
  vcl::TLabel Label4;
  vcl::TEdit Edit3;
  vcl::TLabel Label5;
  vcl::TEdit Edit4;
  vcl::TPanel Panel5;
  vcl::TLabel Label7;
  vcl::TEdit Edit5;
  vcl::TLabel Label8;
  vcl::TComboBox ComboBox1;
  vcl::TPanel Panel3;
  vcl::TLabel Label2;
  vcl::TEdit Edit2;
  vcl::TButton Button2;
  vcl::TLabel Label6;
  vcl::TButton Button3;
  vcl::TButton Button4;
  vcl::TFileDialog OpenDialog1;
  vcl::TFileDialog SaveDialog1;
  vcl::TColorDialog ColorDialog1;

  void FormShow();
  void FormClose();
  void Panel4Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  void FormDropFiles(const std::vector<std::string>& paths);
  void ProcStart(const std::string& src, const std::string& dst, int co, double cr, double sc,
                 const ptconv::PointOptions& po);

  ptconv::FileSystem& files_;
  bool running_ = false;  // a conversion is going on
};
