// The main window: the coordinate file, the drawing-command file, the default
// colour, the radius, the scale, the thinning and the label's decimals, and
// the start of a conversion.
#pragma once

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/run.h"
#include "convert/start_checks.h"
#include "system/files.h"
#include "vcl/vcl.h"

class TForm1 : public vcl::TForm {
 public:
  // Conversions read and write through `files`, of the kinds, filters and
  // options of `stages`, which outlive the window.
  TForm1(vcl::TApplication& application, ptconv::FileSystem& files,
         const ptconv::Stages& stages = ptconv::ProgramStages());

  // The controls keep the names the window was designed with; each one's
  // role is beside it.
  vcl::TPanel Panel1;              // input row
  vcl::TLabel Label1;              // input caption
  vcl::TEdit Edit1;                // input path
  vcl::TButton Button1;            // input browse
  vcl::TPanel Panel2;              // settings row
  vcl::TLabel Label3;              // colour caption
  vcl::TPanel Panel4;              // colour swatch
  vcl::TLabel Label4;              // radius caption
  vcl::TEdit Edit3;                // radius
  vcl::TLabel Label5;              // scale caption
  vcl::TEdit Edit4;                // scale
  vcl::TPanel Panel5;              // thinning row
  vcl::TLabel Label7;              // thinning caption
  vcl::TEdit Edit5;                // thinning cell
  vcl::TLabel Label8;              // kept point caption
  vcl::TComboBox ComboBox1;        // kept point rule
  vcl::TCheckBox CheckBox1;        // ground points only (LAS)
  vcl::TPanel Panel6;              // label row
  vcl::TLabel Label9;              // label decimals caption
  vcl::TEdit Edit6;                // label decimals
  vcl::TPanel Panel3;              // output row
  vcl::TLabel Label2;              // output caption
  vcl::TEdit Edit2;                // output path
  vcl::TButton Button2;            // output browse
  vcl::TLabel Label6;              // status strip
  vcl::TButton Button3;            // start
  vcl::TButton Button4;            // close
  vcl::TFileDialog OpenDialog1;    // input picker
  vcl::TFileDialog SaveDialog1;    // output picker
  vcl::TColorDialog ColorDialog1;  // colour picker

  void FormShow();
  void Panel4Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  void FormDropFiles(const std::vector<std::string>& paths);
  // Runs the conversion; the status strip ends with its short completion
  // text, and a failure other than a stop when the program is to end is shown in
  // an error box with its whole report, the focus on the file's entry.
  void ProcStart(const ptconv::RunSettings& settings);
  // The edits that type an option, each beside its row.
  std::span<const std::pair<const ptconv::OptionRow*, vcl::TEdit*>> Entries();
  // The edit of `entry` (of `option`, for an option); nothing for none.
  vcl::TEdit* EditOf(ptconv::StartCheck::Entry entry, const ptconv::OptionRow* option);

  ptconv::FileSystem& files_;
  const ptconv::Stages& stages_;
  std::array<std::pair<const ptconv::OptionRow*, vcl::TEdit*>, 4> entries_;
  bool running_ = false;  // a conversion is going on
};
