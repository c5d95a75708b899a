package shop.services;

import java.util.List;

public class ReportBuilder {
    public String build(String title, List<String> rows, String separator, boolean numbered, boolean upperCase, int width, String footer) {
        StringBuilder out = new StringBuilder(title).append('\n');
        for (int i = 0; i < rows.size(); i++) {
            String row = rows.get(i);
            if (row != null) {
                if (!row.isEmpty()) {
                    if (numbered) {
                        if (upperCase) {
                            out.append(i + 1).append(separator).append(row.toUpperCase());
                        } else {
                            out.append(i + 1).append(separator).append(row);
                        }
                    }
                }
            }
        }
        return out.append(footer).toString();
    }
}
