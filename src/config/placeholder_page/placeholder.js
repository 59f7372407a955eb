document.title = "Orvexia";
