namespace kavelune::ui::draw {}
