<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Kit</name>
    <message>
        <source>流程框架</source>
        <translation>Flow Frame</translation>
    </message>
    <message>
        <source>流程</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>日历框架</source>
        <translation>Calendar Frame</translation>
    </message>
    <message>
        <source>日历</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>待安排</source>
        <translation>Unscheduled</translation>
    </message>
    <message>
        <source>安排处理日期</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>调整日历视图</source>
        <translation>Adjust Calendar View</translation>
    </message>
    <message>
        <source>请拖到具体日期。</source>
        <translation>Drag onto a specific day.</translation>
    </message>
    <message>
        <source>%lld项</source>
        <translation>%lld items</translation>
    </message>
    <message>
        <source>把文件拖到某一天，或者让 AI 帮你安排。</source>
        <translation>Drag files onto a day, or let AI schedule them for you.</translation>
    </message>
    <message>
        <source>切换视图保留所有安排</source>
        <translation>Switching the view keeps every schedule</translation>
    </message>
    <message>
        <source>这一天还没有安排文件</source>
        <translation>No files are scheduled for this day yet</translation>
    </message>
    <message>
        <source>选择文件查看详情。拖到日期可调整安排。</source>
        <translation>Select a file to see its details. Drag it to a day to reschedule it.</translation>
    </message>
    <message>
        <source>当天文件</source>
        <translation>Files of the Day</translation>
    </message>
    <message>
        <source>暂无安排</source>
        <translation>Nothing Scheduled</translation>
    </message>
    <message>
        <source>%@前</source>
        <translation>Before %@</translation>
    </message>
    <message>
        <source>%@起</source>
        <translation>From %@</translation>
    </message>
    <message>
        <source>待处理</source>
        <translation>To Do</translation>
    </message>
    <message>
        <source>处理中</source>
        <translation>In Progress</translation>
    </message>
    <message>
        <source>已归档</source>
        <translation>Archived</translation>
    </message>
    <message numerus="yes">
        <source>最多同时对比 %lld 项</source>
        <translation>
            <numerusform>You can compare at most %lld item at a time</numerusform>
            <numerusform>You can compare at most %lld items at a time</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>常驻区已满（最多 %lld 个）——右键已钉图标可移除</source>
        <translation>
            <numerusform>The pinned area is full (%lld app at most) — right-click a pinned icon to remove it</numerusform>
            <numerusform>The pinned area is full (%lld apps at most) — right-click a pinned icon to remove it</numerusform>
        </translation>
    </message>
    <message>
        <source>画布还没准备好，请稍后再试</source>
        <translation>The canvas isn&apos;t ready yet. Please try again in a moment.</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but another action is in progress — click “AI Rename” again later</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but another rename field is open — click “AI Rename” again later</translation>
    </message>
    <message>
        <source>组名建议生成失败，可稍后重试</source>
        <translation>Couldn&apos;t suggest a group name. You can try again later.</translation>
    </message>
    <message>
        <source>组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but an organize review is in progress — it was cancelled. Close the review bar, then click “AI Rename” again.</translation>
    </message>
    <message>
        <source>正在生成组名建议…</source>
        <translation>Suggesting a group name…</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能重命名</source>
        <translation>This space is archived and read-only; nothing can be renamed</translation>
    </message>
    <message>
        <source>找不到这个组</source>
        <translation>This group can&apos;t be found</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再改名</source>
        <translation>An organize or rename is in progress. Finish or close it before renaming.</translation>
    </message>
    <message>
        <source>组还是空的，无法按内容起名</source>
        <translation>The group is still empty, so it can&apos;t be named from its contents</translation>
    </message>
    <message>
        <source>正在生成组名建议，稍等</source>
        <translation>A group name is being suggested. Please wait.</translation>
    </message>
    <message>
        <source>AI 未配置，无法生成组名建议</source>
        <translation>AI isn&apos;t set up, so no group name can be suggested</translation>
    </message>
    <message numerus="yes">
        <source>正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认</source>
        <translation>
            <numerusform>Finding a group for %lld loose card. When the suggestion is ready, confirm it in “New Suggestions”</numerusform>
            <numerusform>Finding groups for %lld loose cards. When the suggestions are ready, confirm them in “New Suggestions”</numerusform>
        </translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能放进组</source>
        <translation>This space is archived and read-only; cards can&apos;t be put into groups</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再放进组</source>
        <translation>An organize or rename is in progress. Finish or close it before putting cards into groups.</translation>
    </message>
    <message>
        <source>没有要放进组的散卡</source>
        <translation>There are no loose cards to put into groups</translation>
    </message>
    <message>
        <source>正在给散卡找组</source>
        <translation>Finding groups for loose cards</translation>
    </message>
    <message>
        <source>整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」</source>
        <translation>An organize review is in progress, so putting cards into groups was cancelled — close the review bar, then click “Put into Groups” again</translation>
    </message>
    <message>
        <source>放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」</source>
        <translation>The group suggestions are ready, but an organize review is in progress — they were cancelled. Close the review bar, then click “Put into Groups” again.</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张散卡，未参与本次放进组，保持不动</source>
        <translation>
            <numerusform>%lld file has several loose cards; it was left out and stays where it is</numerusform>
            <numerusform>%lld files have several loose cards; they were left out and stay where they are</numerusform>
        </translation>
    </message>
    <message>
        <source>要放进组的文件都有多张散卡，一张也没放</source>
        <translation>Every file to be put into a group has several loose cards, so none was placed</translation>
    </message>
    <message>
        <source>画布上还没有组或框架，散卡没有地方可放</source>
        <translation>The canvas has no groups or frames yet, so there&apos;s nowhere to put loose cards</translation>
    </message>
    <message numerus="yes">
        <source>没找到合适的组，%lld 张散卡保持原样</source>
        <translation>
            <numerusform>No suitable group found; %lld loose card stays as it was</numerusform>
            <numerusform>No suitable group found; %lld loose cards stay as they were</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续</source>
        <translation>
            <numerusform>There are many loose cards, so one batch was placed; %lld card was left out — click “Put into Groups” again to continue</numerusform>
            <numerusform>There are many loose cards, so one batch was placed; %lld cards were left out — click “Put into Groups” again to continue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，保持不动</source>
        <translation>
            <numerusform>%lld file has several cards; it was left out and stays where it is</numerusform>
            <numerusform>%lld files have several cards; they were left out and stay where they are</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，仍留在父组</source>
        <translation>
            <numerusform>%lld file has several cards; it was left out and stays in the parent group</numerusform>
            <numerusform>%lld files have several cards; they were left out and stay in the parent group</numerusform>
        </translation>
    </message>
    <message>
        <source>空间里的文件都有多张卡片，没有整理</source>
        <translation>Every file in the space has several cards, so nothing was organized</translation>
    </message>
    <message>
        <source>选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试</source>
        <translation>Every selected file has several cards, so nothing was grouped. Select one card per file and try again.</translation>
    </message>
    <message>
        <source>组里的文件都有多张卡片，没有拆分</source>
        <translation>Every file in the group has several cards, so the group wasn&apos;t split</translation>
    </message>
    <message numerus="yes">
        <source>已拆分『%1$@』（%2$lld 子组）——⌘Z 撤销</source>
        <translation>
            <numerusform>Split “%1$@” (%2$lld subgroup) — Ctrl+Z to undo</numerusform>
            <numerusform>Split “%1$@” (%2$lld subgroups) — Ctrl+Z to undo</numerusform>
        </translation>
    </message>
    <message>
        <source>组的结构已变化，没有拆分</source>
        <translation>The group&apos;s structure has changed, so it wasn&apos;t split</translation>
    </message>
    <message>
        <source>组是空的，没有拆分</source>
        <translation>The group is empty, so it wasn&apos;t split</translation>
    </message>
    <message>
        <source>%@未产生有效分法（文件太相似或太少），画布未变化</source>
        <translation>%@ found no useful division (the files are too similar or too few); the canvas is unchanged</translation>
    </message>
    <message>
        <source>%@中途失败，可 ⌘Z 恢复到拆分前</source>
        <translation>%@ failed partway; press Ctrl+Z to return to the state before the split</translation>
    </message>
    <message numerus="yes">
        <source>%2$@（按%1$@，%3$lld 组）——⌘Z 撤销</source>
        <translation>
            <numerusform>%2$@ (by %1$@, %3$lld group) — Ctrl+Z to undo</numerusform>
            <numerusform>%2$@ (by %1$@, %3$lld groups) — Ctrl+Z to undo</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有子组</source>
        <translation>
            <numerusform>, dissolved %lld existing subgroup</numerusform>
            <numerusform>, dissolved %lld existing subgroups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有组</source>
        <translation>
            <numerusform>, dissolved %lld existing group</numerusform>
            <numerusform>, dissolved %lld existing groups</numerusform>
        </translation>
    </message>
    <message>
        <source>类型</source>
        <translation>type</translation>
    </message>
    <message>
        <source>扩展名</source>
        <translation>extension</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>modification date</translation>
    </message>
    <message>
        <source>已整理</source>
        <translation>Organized</translation>
    </message>
    <message>
        <source>已分组</source>
        <translation>Grouped</translation>
    </message>
    <message>
        <source>已拆分</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>拆分</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>文件已丢失或被排除，无法重命名</source>
        <translation>The file is missing or excluded and can&apos;t be renamed</translation>
    </message>
    <message>
        <source>无法核验文件状态，请重试</source>
        <translation>Couldn&apos;t verify the file&apos;s state. Please try again.</translation>
    </message>
    <message>
        <source>文件已在废纸篓，无法重命名</source>
        <translation>The file is in the Trash and can&apos;t be renamed</translation>
    </message>
    <message>
        <source>AI 重命名失败：%@</source>
        <translation>AI rename failed: %@</translation>
    </message>
    <message>
        <source>AI 重命名未配置（请在设置中选择模型）</source>
        <translation>AI rename isn&apos;t set up (choose a model in Settings)</translation>
    </message>
    <message>
        <source>AI 模型当前不可用，请稍后重试</source>
        <translation>The AI model is unavailable right now. Please try again later.</translation>
    </message>
    <message>
        <source>AI 重命名网络错误：%@</source>
        <translation>AI rename network error: %@</translation>
    </message>
    <message>
        <source>AI 请求无法构造：%@</source>
        <translation>Couldn&apos;t build the AI request: %@</translation>
    </message>
    <message>
        <source>AI 返回无法解析：%@</source>
        <translation>Couldn&apos;t read the AI response: %@</translation>
    </message>
    <message>
        <source>AI 请求过于频繁，请稍后重试</source>
        <translation>Too many AI requests. Please try again later.</translation>
    </message>
    <message>
        <source>未启用 Zelvo 内置额度</source>
        <translation>Zelvo&apos;s built-in allowance isn&apos;t enabled</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo&apos;s built-in allowance is used up; you can also use your own key</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo&apos;s free allowance for this month is used up; you can also use your own key</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。</source>
        <translation>Zelvo AI is paused: the paid balance is negative (usually after a refund). It resumes automatically after a top-up.</translation>
    </message>
    <message>
        <source>Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。</source>
        <translation>Zelvo AI is under maintenance. Please try again later, or use your own key.</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Copied %1$lld card to “%2$@”</numerusform>
            <numerusform>Copied %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Moved %1$lld card to “%2$@”</numerusform>
            <numerusform>Moved %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，其中 %lld 张已在目标空间</source>
        <translation>
            <numerusform>, %lld of them already in the destination space</numerusform>
            <numerusform>, %lld of them already in the destination space</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1$lld 张卡片已在「%2$@」</source>
        <translation>
            <numerusform>%1$lld card is already in “%2$@”</numerusform>
            <numerusform>%1$lld cards are already in “%2$@”</numerusform>
        </translation>
    </message>
    <message>
        <source>目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步</source>
        <translation>The space “%@” can&apos;t be changed right now (it&apos;s archived or busy); this step can be undone or redone once it can</translation>
    </message>
    <message>
        <source>正在放到画布…</source>
        <translation>Placing on the canvas…</translation>
    </message>
    <message>
        <source>此文件在当前空间有多处引用</source>
        <translation>This file has several cards in this space</translation>
    </message>
    <message>
        <source>创建卡片引用</source>
        <translation>Create Card Reference</translation>
    </message>
    <message>
        <source>移除卡片引用</source>
        <translation>Remove Card Reference</translation>
    </message>
    <message>
        <source>此文件有多处引用，请先选中要操作的卡片。</source>
        <translation>This file has several cards. Select the card to work on first.</translation>
    </message>
    <message>
        <source>范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。</source>
        <translation>Every file in scope has several cards, so nothing was organized. Select the cards to organize first.</translation>
    </message>
    <message>
        <source>画布散卡</source>
        <translation>Loose on Canvas</translation>
    </message>
    <message>
        <source>未分阶段</source>
        <translation>No Stage</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>File Not Found</translation>
    </message>
    <message>
        <source>待移动</source>
        <translation>Pending Move</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能改动</source>
        <translation>This space is archived and read-only; nothing can be changed</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align Left</translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation>Align Horizontal Centers</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align Right</translation>
    </message>
    <message>
        <source>顶部对齐</source>
        <translation>Align Top</translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation>Align Vertical Centers</translation>
    </message>
    <message>
        <source>底部对齐</source>
        <translation>Align Bottom</translation>
    </message>
    <message>
        <source>水平等间距</source>
        <translation>Distribute Horizontally</translation>
    </message>
    <message>
        <source>垂直等间距</source>
        <translation>Distribute Vertically</translation>
    </message>
    <message numerus="yes">
        <source>%1$@ %2$lld 张卡片</source>
        <translation>
            <numerusform>%1$@ (%2$lld card)</numerusform>
            <numerusform>%1$@ (%2$lld cards)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 张卡片</source>
        <translation>
            <numerusform>Move %lld card</numerusform>
            <numerusform>Move %lld cards</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移入暂存架</source>
        <translation>
            <numerusform>Move %lld card to the Shelf</numerusform>
            <numerusform>Move %lld cards to the Shelf</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡复制到暂存架</source>
        <translation>
            <numerusform>Copy %lld card to the Shelf</numerusform>
            <numerusform>Copy %lld cards to the Shelf</numerusform>
        </translation>
    </message>
    <message>
        <source>把组『%@』复制到暂存架</source>
        <translation>Copy Group “%@” to the Shelf</translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项移到画布</source>
        <translation>
            <numerusform>Move %lld Shelf item to the Canvas</numerusform>
            <numerusform>Move %lld Shelf items to the Canvas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项复制到画布</source>
        <translation>
            <numerusform>Copy %lld Shelf item to the Canvas</numerusform>
            <numerusform>Copy %lld Shelf items to the Canvas</numerusform>
        </translation>
    </message>
    <message>
        <source>从暂存架复制组『%@』到画布</source>
        <translation>Copy Group “%@” from the Shelf to the Canvas</translation>
    </message>
    <message>
        <source>把组『%@』移入暂存架</source>
        <translation>Move Group “%@” to the Shelf</translation>
    </message>
    <message>
        <source>从暂存架恢复组『%@』</source>
        <translation>Restore Group “%@” from the Shelf</translation>
    </message>
    <message numerus="yes">
        <source>复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Copy %1$lld card to “%2$@”</numerusform>
            <numerusform>Copy %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Move %1$lld card to “%2$@”</numerusform>
            <numerusform>Move %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移出组</source>
        <translation>
            <numerusform>Move %lld card out of Its Group</numerusform>
            <numerusform>Move %lld cards out of Their Groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %1$lld 张卡移入『%2$@』</source>
        <translation>
            <numerusform>Move %1$lld card into “%2$@”</numerusform>
            <numerusform>Move %1$lld cards into “%2$@”</numerusform>
        </translation>
    </message>
    <message>
        <source>置顶组『%@』</source>
        <translation>Bring Group “%@” to Front</translation>
    </message>
    <message>
        <source>移动组『%@』</source>
        <translation>Move Group “%@”</translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 个组</source>
        <translation>
            <numerusform>Move %lld group</numerusform>
            <numerusform>Move %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 个组</source>
        <translation>
            <numerusform>Stow %lld group</numerusform>
            <numerusform>Stow %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>恢复 %lld 个组位置</source>
        <translation>
            <numerusform>Restore the Position of %lld group</numerusform>
            <numerusform>Restore the Positions of %lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>重命名组『%1$@』→『%2$@』</source>
        <translation>Rename Group “%1$@” → “%2$@”</translation>
    </message>
    <message>
        <source>%1$@ · %2$@</source>
        <translation>%1$@ · %2$@</translation>
    </message>
    <message>
        <source>组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message numerus="yes">
        <source>建组『%1$@』（%2$lld 张卡）</source>
        <translation>
            <numerusform>Create Group “%1$@” (%2$lld card)</numerusform>
            <numerusform>Create Group “%1$@” (%2$lld cards)</numerusform>
        </translation>
    </message>
    <message>
        <source>解散组『%@』</source>
        <translation>Dissolve Group “%@”</translation>
    </message>
    <message>
        <source>移除组『%@』</source>
        <translation>Remove Group “%@”</translation>
    </message>
    <message>
        <source>折叠组『%@』</source>
        <translation>Collapse Group “%@”</translation>
    </message>
    <message>
        <source>展开组『%@』</source>
        <translation>Expand Group “%@”</translation>
    </message>
    <message>
        <source>折叠全部组（%lld 个）</source>
        <translation>Collapse All Groups (%lld)</translation>
    </message>
    <message>
        <source>展开全部组（%lld 个）</source>
        <translation>Expand All Groups (%lld)</translation>
    </message>
    <message numerus="yes">
        <source>折叠 %lld 个组</source>
        <translation>
            <numerusform>Collapse %lld group</numerusform>
            <numerusform>Collapse %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 个组</source>
        <translation>
            <numerusform>Expand %lld group</numerusform>
            <numerusform>Expand %lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>清除『%@』的目标文件夹</source>
        <translation>Clear the Destination Folder of “%@”</translation>
    </message>
    <message>
        <source>为『%@』设目标文件夹</source>
        <translation>Set the Destination Folder of “%@”</translation>
    </message>
    <message>
        <source>保留『%@』在原位</source>
        <translation>Keep “%@” in Place</translation>
    </message>
    <message>
        <source>恢复『%@』的移动</source>
        <translation>Restore the Move of “%@”</translation>
    </message>
    <message>
        <source>关联『%1$@』与『%2$@』</source>
        <translation>Link “%1$@” and “%2$@”</translation>
    </message>
    <message>
        <source>给关联加标签『%@』</source>
        <translation>Label Link “%@”</translation>
    </message>
    <message>
        <source>清除关联标签</source>
        <translation>Clear Link Label</translation>
    </message>
    <message>
        <source>取消关联方向</source>
        <translation>Remove Link Direction</translation>
    </message>
    <message>
        <source>设关联方向『%1$@』→『%2$@』</source>
        <translation>Set Link Direction “%1$@” → “%2$@”</translation>
    </message>
    <message>
        <source>删除『%1$@』与『%2$@』的关联</source>
        <translation>Remove the Link between “%1$@” and “%2$@”</translation>
    </message>
    <message>
        <source>展开『%@』预览</source>
        <translation>Expand the Preview of “%@”</translation>
    </message>
    <message>
        <source>收起『%@』预览</source>
        <translation>Collapse the Preview of “%@”</translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 张卡片预览</source>
        <translation>
            <numerusform>Expand %lld card preview</numerusform>
            <numerusform>Expand %lld card previews</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 张卡片预览</source>
        <translation>
            <numerusform>Collapse %lld card preview</numerusform>
            <numerusform>Collapse %lld card previews</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用 %lld 条放进组的建议</source>
        <translation>
            <numerusform>Apply %lld group suggestion</numerusform>
            <numerusform>Apply %lld group suggestions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用整理方案（%lld 组）</source>
        <translation>
            <numerusform>Apply Organize Plan (%lld group)</numerusform>
            <numerusform>Apply Organize Plan (%lld groups)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>按命令分组（%lld 组）</source>
        <translation>
            <numerusform>Group by Command (%lld group)</numerusform>
            <numerusform>Group by Command (%lld groups)</numerusform>
        </translation>
    </message>
    <message>
        <source>整理</source>
        <translation>Organize</translation>
    </message>
    <message>
        <source>动词·分组</source>
        <translation>Group</translation>
    </message>
    <message numerus="yes">
        <source>按%1$@%2$@（%3$lld 组）</source>
        <translation>
            <numerusform>%2$@ by %1$@ (%3$lld group)</numerusform>
            <numerusform>%2$@ by %1$@ (%3$lld groups)</numerusform>
        </translation>
    </message>
    <message>
        <source>拆分『%@』（失败）</source>
        <translation>Split “%@” (Failed)</translation>
    </message>
    <message numerus="yes">
        <source>拆分『%1$@』（%2$lld 子组）</source>
        <translation>
            <numerusform>Split “%1$@” (%2$lld subgroup)</numerusform>
            <numerusform>Split “%1$@” (%2$lld subgroups)</numerusform>
        </translation>
    </message>
    <message>
        <source>新建框架「%@」</source>
        <translation>New Frame “%@”</translation>
    </message>
    <message>
        <source>新建文件「%@」</source>
        <translation>New File “%@”</translation>
    </message>
    <message>
        <source>转换为流程框架「%@」</source>
        <translation>Convert to Flow Frame “%@”</translation>
    </message>
    <message>
        <source>转换为普通组「%@」</source>
        <translation>Convert to Plain Group “%@”</translation>
    </message>
    <message>
        <source>移入「%@」阶段</source>
        <translation>Move to Stage “%@”</translation>
    </message>
    <message>
        <source>调整阶段顺序</source>
        <translation>Reorder within Stage</translation>
    </message>
    <message>
        <source>修改阶段</source>
        <translation>Edit Stages</translation>
    </message>
    <message>
        <source>把「%@」移入框架「%@」</source>
        <translation>Move “%@” into Frame “%@”</translation>
    </message>
    <message numerus="yes">
        <source>把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组</source>
        <translation>
            <numerusform>Move “%2$@” into Frame “%1$@”, Unpacking %3$lld Subgroup</numerusform>
            <numerusform>Move “%2$@” into Frame “%1$@”, Unpacking %3$lld Subgroups</numerusform>
        </translation>
    </message>
    <message>
        <source>把「%@」移出框架「%@」</source>
        <translation>Move “%@” out of Frame “%@”</translation>
    </message>
    <message>
        <source>调整「%@」的阶段</source>
        <translation>Change the Stage of “%@”</translation>
    </message>
    <message>
        <source>按规则分阶段「%@」</source>
        <translation>Assign Stages by Rule in “%@”</translation>
    </message>
    <message>
        <source>无法核验文件位置，历史未恢复，请重试</source>
        <translation>Couldn&apos;t verify where the files are; the history wasn&apos;t restored. Please try again.</translation>
    </message>
    <message>
        <source>显示为缩略图</source>
        <translation>Show as Thumbnails</translation>
    </message>
    <message>
        <source>显示为卡片</source>
        <translation>Show as Cards</translation>
    </message>
    <message>
        <source>改动文件</source>
        <translation>Change Files</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>撤销改动</source>
        <translation>Undo Changes</translation>
    </message>
    <message>
        <source>重试改动</source>
        <translation>Retry Changes</translation>
    </message>
    <message>
        <source>重试导出</source>
        <translation>Retry Export</translation>
    </message>
    <message>
        <source>重试撤销</source>
        <translation>Retry Undo</translation>
    </message>
    <message>
        <source>回滚改动</source>
        <translation>Roll Back Changes</translation>
    </message>
    <message>
        <source>回滚导出</source>
        <translation>Roll Back Export</translation>
    </message>
    <message>
        <source>结果记录不可读</source>
        <translation>Result record unreadable</translation>
    </message>
    <message>
        <source>%lld 完成</source>
        <translation>%lld done</translation>
    </message>
    <message>
        <source>%lld 失败</source>
        <translation>%lld failed</translation>
    </message>
    <message>
        <source>%lld 未执行</source>
        <translation>%lld not run</translation>
    </message>
    <message>
        <source>%lld 已还原</source>
        <translation>%lld restored</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在废纸篓</source>
        <translation>Crash check: the file is already in the Trash</translation>
    </message>
    <message>
        <source>文件已在废纸篓，请先在 Finder 中还原</source>
        <translation>The file is in the Trash; restore it in the File Manager first</translation>
    </message>
    <message>
        <source>源文件已不存在</source>
        <translation>The source file no longer exists</translation>
    </message>
    <message>
        <source>无法移入废纸篓（该卷可能不支持废纸篓）：%@</source>
        <translation>Cannot move to the Trash (the volume may not support one): %@</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在目标位</source>
        <translation>Crash check: the file is already at its destination</translation>
    </message>
    <message>
        <source>无还原句柄（文件仍在废纸篓，可手动还原）</source>
        <translation>No restore handle (the file is still in the Trash and can be restored by hand)</translation>
    </message>
    <message>
        <source>目标已变化（不再是普通文件），未覆盖</source>
        <translation>The target has changed (it is no longer a regular file); not overwritten</translation>
    </message>
    <message>
        <source>覆盖失败：目标无法移入废纸篓（%@）</source>
        <translation>Overwrite failed: the target could not be moved to the Trash (%@)</translation>
    </message>
    <message>
        <source>目标已被占用</source>
        <translation>The target is already taken</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在原位</source>
        <translation>Crash check: the file is already back in its original place</translation>
    </message>
    <message>
        <source>revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）</source>
        <translation>Revert failed: no Trash handle (the data is still in the Trash and can be restored by hand)</translation>
    </message>
    <message>
        <source>revert 失败：%@</source>
        <translation>Revert failed: %@</translation>
    </message>
    <message>
        <source>未执行（前项失败中止）</source>
        <translation>Not run (stopped after an earlier failure)</translation>
    </message>
    <message>
        <source>未知原因</source>
        <translation>Unknown reason</translation>
    </message>
    <message>
        <source>；原有目标文件已从废纸篓复位</source>
        <translation>; the former target file was put back from the Trash</translation>
    </message>
    <message>
        <source>；原有目标文件在废纸篓（%@）</source>
        <translation>; the former target file is in the Trash (%@)</translation>
    </message>
    <message>
        <source>源文件已变化（与计划记录不符），未移动</source>
        <translation>The source file has changed (it no longer matches the plan); not moved</translation>
    </message>
    <message>
        <source>revert 失败：目标位置的文件已不是本计划移动的文件，未还原</source>
        <translation>Revert failed: the file at the target is no longer the one this plan moved; not restored</translation>
    </message>
    <message>
        <source>字节完全一致（共 %lld 份）</source>
        <translation>Byte-for-byte identical (%lld copies)</translation>
    </message>
    <message>
        <source>同目录同类型（%1$@），主干「%2$@」相同，带标记：%3$@</source>
        <translation>Same folder and type (%1$@), same stem “%2$@”, with markers: %3$@</translation>
    </message>
    <message>
        <source>主干「%1$@」相同、日期递进，且内容高度相似（%2$lld%% 相同）</source>
        <translation>Same stem “%1$@”, later dates, and very similar content (%2$lld%% the same)</translation>
    </message>
    <message>
        <source>；修改时间与版本序一致</source>
        <translation>; modification times follow the version order</translation>
    </message>
    <message>
        <source>；⚠️修改时间与版本序不一致</source>
        <translation>; ⚠️ modification times do not follow the version order</translation>
    </message>
    <message>
        <source>；其中字节级相同：%@</source>
        <translation>; byte-for-byte identical among them: %@</translation>
    </message>
    <message>
        <source>RAW 原片与其修图参数/预览文件，按格式约定成套</source>
        <translation>RAW photo with its edit settings and preview files, a set by format convention</translation>
    </message>
    <message>
        <source>视频与其字幕文件，按格式约定成套</source>
        <translation>Video with its subtitle files, a set by format convention</translation>
    </message>
    <message>
        <source>Shapefile 主文件与其索引/属性/投影文件，按格式约定成套</source>
        <translation>Shapefile main file with its index, attribute and projection files, a set by format convention</translation>
    </message>
    <message>
        <source>无扩展名</source>
        <translation>no extension</translation>
    </message>
    <message>
        <source>括号序号副本</source>
        <translation>numbered copy in parentheses</translation>
    </message>
    <message>
        <source>copy 标记</source>
        <translation>“copy” marker</translation>
    </message>
    <message>
        <source>copy of 前缀</source>
        <translation>“copy of” prefix</translation>
    </message>
    <message>
        <source>副本标记</source>
        <translation>duplicate marker</translation>
    </message>
    <message>
        <source>v 版本号</source>
        <translation>v version number</translation>
    </message>
    <message>
        <source>中文版次</source>
        <translation>Chinese edition number</translation>
    </message>
    <message>
        <source>状态词标记</source>
        <translation>status word</translation>
    </message>
    <message>
        <source>日期戳</source>
        <translation>date stamp</translation>
    </message>
    <message>
        <source>裸尾数字</source>
        <translation>trailing number</translation>
    </message>
    <message>
        <source>目录：%@</source>
        <translation>Folder: %@</translation>
    </message>
    <message>
        <source>主干：%@</source>
        <translation>Stem: %@</translation>
    </message>
    <message>
        <source>类型：%@</source>
        <translation>Type: %@</translation>
    </message>
    <message>
        <source>标记：%@</source>
        <translation>Markers: %@</translation>
    </message>
    <message>
        <source>日期：%@</source>
        <translation>Dates: %@</translation>
    </message>
    <message>
        <source>文件：%@</source>
        <translation>Files: %@</translation>
    </message>
    <message>
        <source>主文件：%@</source>
        <translation>Main file: %@</translation>
    </message>
    <message>
        <source>配套文件：%@</source>
        <translation>Companion files: %@</translation>
    </message>
    <message>
        <source>大小：%@</source>
        <translation>Size: %@</translation>
    </message>
    <message>
        <source>最低相似度：%lld%%</source>
        <translation>Minimum similarity: %lld%%</translation>
    </message>
    <message>
        <source>修改时间顺序：%@</source>
        <translation>Modification time order: %@</translation>
    </message>
    <message>
        <source>内容指纹：%@</source>
        <translation>Content fingerprint: %@</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>consistent</translation>
    </message>
    <message>
        <source>不一致</source>
        <translation>inconsistent</translation>
    </message>
    <message>
        <source>空间</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>→ %@ · %lld 待移动</source>
        <translation>→ %@ · %lld to move</translation>
    </message>
    <message>
        <source>未分组 · %lld</source>
        <translation>Ungrouped · %lld</translation>
    </message>
    <message>
        <source>查看全部</source>
        <translation>View all</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>周</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>可清理</source>
        <translation>Cleanup</translation>
    </message>
    <message>
        <source>缩略图</source>
        <translation>Thumbnails</translation>
    </message>
    <message>
        <source>自动排列</source>
        <translation>Auto-arrange</translation>
    </message>
    <message>
        <source>不移动</source>
        <translation>Keep in place</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
        <source>已归档空间是只读的，不能恢复组位置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复组位置未能完成，画布未变化；请稍后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前没有收起的组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能收起组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已有组处于收起状态；请先恢复组位置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>收起组未能完成，画布未变化；请稍后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前没有可收起的组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有组都已折叠，无需更改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有组都已展开，无需更改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>指定组都已折叠，无需更改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>指定组都已展开，无需更改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>组结构已变化，这条命令未执行；请重新确认后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前空间已不存在，这条命令未执行。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>画布层级已到上限，无法折叠这些组；画布未变化。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>画布层级已到上限，无法展开这些组；画布未变化。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>组开合未能完成，画布未变化；请稍后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能折叠组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能展开组</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法确认「%@」仍是新建的文件，未移入废纸篓</source>
        <translation>Couldn&apos;t confirm that “%@” is still the new file; it was not moved to the Trash.</translation>
    </message>
    <message>
        <source>默认文件夹当前无法写入：%@</source>
        <translation>The default folder can&apos;t be written to right now: %@</translation>
    </message>
    <message>
        <source>无法重建「%@」：该位置已有同名文件</source>
        <translation>Couldn&apos;t recreate “%@”: an item with that name is already there.</translation>
    </message>
    <message>
        <source>无法从废纸篓找回「%@」，请在 Finder 的废纸篓里手动放回原位</source>
        <translation>Couldn&apos;t find “%@” in the Trash. Please put it back from the Trash in the File Manager.</translation>
    </message>
</context>
</TS>
